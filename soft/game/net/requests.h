// The game's online requests.
#pragma once

int req_locainfo_start_thread();
