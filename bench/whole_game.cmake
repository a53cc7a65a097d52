# The whole game: every route stage through EVENT MODE with the pilot, by hand (about 12 minutes):
# build/<preset>/bench/bench_whole_game runs tools/whole_game/bench_whole_game.py on this build.
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/bench_whole_game CONTENT
"#!/bin/sh\nexec env PYTHONDONTWRITEBYTECODE=1 python3 '${PROJECT_SOURCE_DIR}/tools/whole_game/bench_whole_game.py' --build '${CMAKE_BINARY_DIR}' \"$@\"\n"
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
