#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Every text of the game's sources has a finished translation in every
catalogue of translations/. The sources are read afresh with lupdate into a
copy of each catalogue, so a text added in a tr() since the last
`cmake --build build --target update_translations` counts as missing.

    test_translations_complete.py LUPDATE CATALOGUE... -- LUPDATE_ARGUMENT...
"""

import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
from pathlib import Path


def messages(catalogue):
    """(context, source) -> (translation, its type) of a .ts file."""
    out = {}
    for context in ElementTree.parse(catalogue).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            out[(name, message.findtext("source"))] = (translation.text or "", translation.get("type", ""))
    return out


def problems(committed, fresh):
    """What a catalogue lacks, one line each, naming the text."""
    found = []
    kept = messages(committed)
    for (context, source), (translation, kind) in sorted(messages(fresh).items()):
        where = f"{context}: {source!r}"
        if (context, source) not in kept:
            found.append(f"{where}: not in the catalogue (run the update_translations target)")
        elif kind in ("unfinished", "vanished", "obsolete") or not translation:
            found.append(f"{where}: {kind or 'empty'} translation")
    for (context, source) in sorted(set(kept) - set(messages(fresh))):
        found.append(f"{context}: {source!r}: no longer in the sources (run the update_translations target)")
    return found


def main():
    lupdate, rest = sys.argv[1], sys.argv[2:]
    split = rest.index("--")
    catalogues, arguments = [Path(c) for c in rest[:split]], rest[split + 1:]
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for catalogue in catalogues:
            fresh = Path(scratch) / catalogue.name
            shutil.copyfile(catalogue, fresh)
            subprocess.run([lupdate, "-silent", *arguments, "-ts", str(fresh)], check=True)
            found = problems(catalogue, fresh)
            count = len(messages(fresh))
            if count == 0:
                found.append("no text found in the sources: lupdate read nothing")
            for line in found:
                print(f"{catalogue.name}: {line}")
            failed = failed or bool(found)
            print(f"{catalogue.name}: {count} texts, {len(found)} problems")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
