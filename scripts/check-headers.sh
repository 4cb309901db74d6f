#!/usr/bin/env bash
# Compiles every header of the tree on its own (syntax only), with the flags
# of a target of its folder: sources compile in batches, where one source's
# includes cover for another that lacks them, so a header that does not
# include what it uses would go unnoticed.
#   scripts/check-headers.sh <build folder>   (configured, generated sources built)
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One compile command per source folder: a batch's of that folder, with the
# include folders and definitions of every target of the folder.
python3 - "$dir" "$PWD" "$work" <<'PY'
import json, os, re, shlex, sys
build, root, work = sys.argv[1:4]
build = os.path.abspath(build)
skipped = os.path.relpath(build, root)
commands = {}
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    match = re.match(re.escape(build) + r"/(.*)/CMakeFiles/[^/]+\.dir/", entry["file"])
    if not match:
        continue
    folder = match.group(1)
    args = shlex.split(entry["command"])
    flags, rest, i = [], [], 0
    while i < len(args):
        arg = args[i]
        if arg in ("-o", "-c"):
            i += 2
            continue
        if arg in ("-isystem", "-include"):
            flags.append(arg + " " + args[i + 1])
            i += 2
            continue
        if arg.startswith(("-I", "-D")):
            flags.append(arg)
        elif not arg.endswith("ccache"):
            rest.append(arg)
        i += 1
    if folder in commands:
        seen = commands[folder][2]
        commands[folder][2].extend(f for f in flags if f not in seen)
    else:
        commands[folder] = [entry["directory"], rest, flags]
jobs = []
for folder, (directory, rest, flags) in sorted(commands.items()):
    path = os.path.join(root, folder)
    if folder.startswith(skipped) or not os.path.isdir(path):
        continue
    args = rest[:1] + [part for flag in flags for part in flag.split(" ", 1)] + rest[1:]
    for name in sorted(os.listdir(path)):
        if not name.endswith(".h"):
            continue
        header = os.path.join(folder, name)
        probe = os.path.join(work, header.replace("/", "_") + ".cpp")
        # Twice: the second inclusion shows a missing include guard.
        with open(probe, "w") as f:
            f.write('#include "%s"\n#include "%s"\n' % (header, header))
        jobs.append("cd %s && %s -fsyntax-only %s" % (shlex.quote(directory), shlex.join(args), shlex.quote(probe)))
with open(os.path.join(work, "jobs"), "w") as f:
    f.write("\n".join(jobs) + "\n")
print("check-headers: %d headers" % len(jobs))
PY

# Each failing header prints its errors; the check fails if any did.
if tr '\n' '\0' < "$work/jobs" | xargs -0 -P "$(nproc)" -n 1 \
    bash -c 'bash -c "$1" 2>&1 || { echo "check-headers: failed: ${1##* }"; exit 1; }' _; then
  echo "check-headers: every header compiles on its own"
else
  exit 1
fi
