#!/usr/bin/env bash
# The shared registration of the tests that need the server in the prefix's
# registry: "register" sets it up, "unregister" takes it down again.
# regsvr32.sh register|unregister WINE_RUN WINEPREFIX MODULE
set -u
WINE_RUN=$2 WINEPREFIX=$3
source "$(dirname "$0")/wine.sh"

# A Unix path would load the module without the camera SDK beside it.
module=$(windows_path "$4") || { echo "winepath failed for $4" >&2; exit 1; }
case $1 in
  register) regsvr32_ok /s "$module" ;;
  unregister) regsvr32_ok /u /s "$module" ;;
  *) echo "usage: $0 register|unregister WINE_RUN WINEPREFIX MODULE" >&2; exit 2 ;;
esac
exit $((failures > 0))
