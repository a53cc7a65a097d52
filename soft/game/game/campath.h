// Camera path players.
#pragma once

// The current path id of path player `player`; -1 before a path is loaded.
int campath_get_current_path_id(int player);
