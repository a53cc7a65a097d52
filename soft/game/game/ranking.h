// The local TOP20 ranking.
#pragma once

void ranking_fill_fallback();  // the 20-row working table gets its default rows
