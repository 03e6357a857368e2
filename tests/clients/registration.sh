#!/usr/bin/env bash
# The server registered and unregistered by the platform's own tool, regsvr32,
# and the result read back with `reg query`. Runs inside the shared
# registration and leaves the server registered, as it found it.
# registration.sh WINE_RUN WINEPREFIX MODULE
set -u
WINE_RUN=$1 WINEPREFIX=$2
source "$(dirname "$0")/wine.sh"

clsid='{7743DA0A-7D60-4FBB-B55C-DE88376F9B55}'
libid='{5604E971-26DE-4920-99FB-C90A28DED886}'
iid='{14E11529-2228-45B0-BF57-ABBA74271DCB}'
class="HKCR\\CLSID\\$clsid"
typelib="HKCR\\TypeLib\\$libid"
module=$(windows_path "$3") || { echo "winepath failed for $3" >&2; exit 1; }
folder="${module%\\*}\\"

# One set of entries, as a registration writes them: nothing missing, nothing
# left over from before.
check_registered() {
  local when=$1
  expect_value "$when" 'tolvexCOM Class' 'HKCR\TolvexAPICOM.tolvexCOM'
  expect_value "$when" "$clsid" 'HKCR\TolvexAPICOM.tolvexCOM\CLSID'
  expect_value "$when" 'TolvexAPICOM.tolvexCOM.1' 'HKCR\TolvexAPICOM.tolvexCOM\CurVer'
  expect_value "$when" 'tolvexCOM Class' 'HKCR\TolvexAPICOM.tolvexCOM.1'
  expect_value "$when" "$clsid" 'HKCR\TolvexAPICOM.tolvexCOM.1\CLSID'
  expect_value "$when" 'tolvexCOM Class' "$class"
  expect_value "$when" 'TolvexAPICOM.tolvexCOM.1' "$class\\ProgID"
  expect_value "$when" 'TolvexAPICOM.tolvexCOM' "$class\\VersionIndependentProgID"
  expect_value "$when" "$module" "$class\\InprocServer32"
  expect_value "$when" 'Both' "$class\\InprocServer32" ThreadingModel
  expect_value "$when" "$libid" "$class\\TypeLib"
  expect_value "$when" 'tolvexAPICOM 1.0 Type Library' "$typelib\\1.0"
  expect_value "$when" "$module" "$typelib\\1.0\\0\\win64"
  expect_value "$when" "$folder" "$typelib\\1.0\\HELPDIR"

  local keys
  keys=$(subkeys "$class" | tr '\n' ' ')
  [[ $keys == 'InprocServer32 ProgID Programmable TypeLib VersionIndependentProgID ' ]] ||
    fail "$when: the class key holds the subkeys $keys"
  keys=$(subkeys 'HKCR\TolvexAPICOM.tolvexCOM' | tr '\n' ' ')
  [[ $keys == 'CLSID CurVer ' ]] || fail "$when: TolvexAPICOM.tolvexCOM holds the subkeys $keys"
  keys=$(subkeys "$typelib" | tr '\n' ' ')
  [[ $keys == '1.0 ' ]] || fail "$when: the type library is registered in the versions $keys"
  key_exists "HKCR\\Interface\\$iid" || fail "$when: ItolvexCOM is not registered for marshalling"
}

# From the shared registration to none: the class key goes, CLSID stays.
regsvr32_ok /u /s "$module"
key_exists 'HKCR\CLSID' || fail 'after regsvr32 /u: HKCR\CLSID is gone'
for key in "$class" 'HKCR\TolvexAPICOM.tolvexCOM' 'HKCR\TolvexAPICOM.tolvexCOM.1' "$typelib\\1.0" \
           "HKCR\\Interface\\$iid"; do
  ! key_exists "$key" || fail "after regsvr32 /u: $key is still there"
done

regsvr32_ok /s "$module"
check_registered 'after regsvr32'

# A second registration replaces the class key whole.
"$WINE_RUN" reg add "$class" /v Added /t REG_SZ /d stray /f >/dev/null ||
  fail "reg add could not add a value under the class key"
expect_value 'before registering again' stray "$class" Added
regsvr32_ok /s "$module"
check_registered 'after registering again'
! reg_value "$class" Added >/dev/null || fail 'after registering again: the added value is still there'

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
