// Model tables and the background model loader.
#pragma once
class worker_thread;

void mdl_set_resident_mark();
int mdl_loader_thread(worker_thread *self);  // entry of "MODELLOAD"
