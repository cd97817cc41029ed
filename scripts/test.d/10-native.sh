# Native unit and window tests (CTest), inside a desktop session for the keyring and the display.
results=$1
scripts/with-desktop-session ctest --preset dev -j "$(nproc)" --output-junit "$results/ctest.xml"
