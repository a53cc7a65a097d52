# Tests of the sound interface join once the frame's bodies are merged.
