// The gun-sensor units on their serial port.
#pragma once

void gunsensor_load_calibration();
int gunsensor_failed();
