#!/bin/sh
# The C co-simulation example on the CO2 office: it must end with status 0 and reach the
# afternoon's near-steady CO2 levels (the meeting room, with the most occupants per volume,
# highest).
set -e
host=$1 project=$2
rm -rf cexample && mkdir cexample && cp "$project" cexample/ && cd cexample
out=$("$host" "$(basename "$project")")
echo "$out"
echo "$out" | grep -q "zone 3: Meeting, 45.0 m3, level Ground"
echo "$out" | grep -Eq "^day 1 18.00 h: path 1  0.03000 kg/s, CO2 ppm: +1154 +1168 +1605 +1201$"
