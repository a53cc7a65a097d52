target_sources(datakit PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sound_wav.cpp ${CMAKE_CURRENT_LIST_DIR}/sound_bank_writer.cpp)
