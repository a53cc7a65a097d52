// The ending after the last stage.
#pragma once

void ending_release();
void ending_prepare();
int ending_run();  // 1 when finished
