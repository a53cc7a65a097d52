#!/usr/bin/env python3
# The online service on loopback; see README.md in this folder.
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from olsim.main import main  # noqa: E402

if __name__ == '__main__':
    sys.exit(main())
