// The ending after the last stage.
#pragma once

void ending_release();
