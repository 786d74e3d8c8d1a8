#!/usr/bin/env python3
"""Every text of the window has a finished translation in each catalogue: runs lupdate over the
window's sources into a copy of the catalogue, then fails on any text the sources have and the
catalogue lacks, any entry the sources no longer have, any translation left unfinished or empty,
any translation whose placeholders (%1, %n...) differ from its source's, and any warning of
lupdate about a source: a class it could not resolve files texts under a context the program
never asks for.

  catalogue_test.py --lupdate /usr/lib/qt6/bin/lupdate --catalogue translations/ambertide_de.ts \
      -- -no-obsolete -locations none -I src src/ui
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:n|L?\d{1,2})")
# Long enough for the whole window, even on a busy machine; it takes about a second.
LUPDATE_SECONDS = 120
# "src/ui/x.cpp:78: Qualifying with unknown namespace/class ::std"
SOURCE_WARNING = re.compile(r"^\S+:\d+: ", re.M)


def entries(path):
    """(context, source) -> (translation forms, unfinished) for every message of a catalogue."""
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            if message.get("numerus") == "yes":
                forms = [form.text or "" for form in translation.iter("numerusform")]
            else:
                forms = [translation.text or ""]
            state = translation.get("type")
            found[(name, message.findtext("source"))] = (forms, state)
    return found


def problems(committed, scanned):
    """What keeps the committed catalogue from matching the sources, one line each."""
    lines = []
    for key in sorted(scanned.keys() - committed.keys()):
        lines.append("missing from the catalogue: %s: %r" % key)
    for key in sorted(committed.keys() - scanned.keys()):
        lines.append("no longer in the sources: %s: %r" % key)
    for key, (forms, state) in sorted(scanned.items()):
        if key not in committed:
            continue
        context, source = key
        if state is not None:
            lines.append("%s translation: %s: %r" % (state, context, source))
        if not forms or any(not form.strip() for form in forms):
            lines.append("empty translation: %s: %r" % (context, source))
        wanted = sorted(set(PLACEHOLDER.findall(source)))
        for form in forms:
            if sorted(set(PLACEHOLDER.findall(form))) != wanted:
                lines.append("placeholders %s differ from the source's %s: %s: %r -> %r"
                             % (sorted(set(PLACEHOLDER.findall(form))), wanted, context,
                                source, form))
    return lines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lupdate", required=True)
    parser.add_argument("--catalogue", required=True, action="append")
    parser.add_argument("options", nargs="+", help="lupdate's options and the source folders")
    args = parser.parse_args()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for catalogue in args.catalogue:
            copy = os.path.join(work, os.path.basename(catalogue))
            shutil.copyfile(catalogue, copy)
            try:
                run = subprocess.run([args.lupdate, *args.options, "-ts", copy],
                                     capture_output=True, text=True, timeout=LUPDATE_SECONDS)
            except subprocess.TimeoutExpired:
                # lupdate's parser can loop forever on some expressions in a tr() call.
                failures.append("lupdate did not finish on %s within %d s"
                                % (catalogue, LUPDATE_SECONDS))
                continue
            if run.returncode != 0:
                failures.append("lupdate failed on %s:\n%s%s" % (catalogue, run.stdout, run.stderr))
                continue
            failures += ["lupdate warned: " + line.strip()
                         for line in (run.stdout + run.stderr).splitlines()
                         if SOURCE_WARNING.match(line)]
            failures += ["%s: %s" % (catalogue, line)
                         for line in problems(entries(catalogue), entries(copy))]
    for line in failures:
        print(line)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
