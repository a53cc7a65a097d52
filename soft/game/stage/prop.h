// Stage props: the crushers' per-frame moved flags.
#pragma once

void prop_crusher_frame_reset();  // clears the four moved flags, once per rendered frame
