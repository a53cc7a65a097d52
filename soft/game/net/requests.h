// The game's online requests.
#pragma once

int req_locainfo_start_thread();

// Registration of the game's request modules with the client library, once by the client start.
int req_persorank_register();
int req_stgtarget_register();
int req_locainfo_register();
int req_eventschdl_register();
int req_servmainte_register();
