#!/usr/bin/env bash
# Regenerates the PDF that LibreOffice Writer makes of the three-page 150 x 100 mm document
# beside this script (needs libreoffice-writer; the committed PDF is what the tests read).
set -euo pipefail
cd "$(dirname "$0")"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" soffice --headless --convert-to pdf labels-150x100.fodt >/dev/null
