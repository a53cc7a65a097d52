# Answers of the online service through the game's request modules (their senders, parsers and
# pollers over the client library's internal build), and bytes through the text conversions.
set(HB_GAME_NET ${PROJECT_SOURCE_DIR}/soft/game/net)
hb_fuzzer(fuzz_game_requests
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/game_requests/requests_fuzz.cpp
                  ${HB_GAME_NET}/req_common.cpp ${HB_GAME_NET}/req_location.cpp ${HB_GAME_NET}/req_events.cpp
                  ${HB_GAME_NET}/req_userdata.cpp ${HB_GAME_NET}/req_ranking.cpp ${HB_GAME_NET}/sjis_euc.cpp
                  ${PROJECT_SOURCE_DIR}/lud3mod/modules.cpp ${PROJECT_SOURCE_DIR}/lud3mod/dbutil.cpp
          LIBS lud3lib_internal SEEDS fuzz/game_requests/seeds)
target_include_directories(fuzz_game_requests PRIVATE ${PROJECT_SOURCE_DIR}/soft/game)
