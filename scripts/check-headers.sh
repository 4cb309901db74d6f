#!/usr/bin/env bash
# Compiles headers and sources on their own (syntax only), with the flags of
# the targets of their folder: sources compile in batches, where one source's
# includes cover for another that lacks them, so a file that does not include
# what it uses would go unnoticed.
#   scripts/check-headers.sh <build folder> [git revision]
# The build folder is configured and its generated sources built. With a
# revision, only the headers and sources changed since then are compiled (a
# few seconds); without, every header of the tree (minutes).
set -euo pipefail
cd "$(dirname "$0")/.."

dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -n "${2:-}" ]; then
  git diff --name-only --diff-filter=d "$2" -- '*.h' '*.cpp' > "$work/changed"
fi

# One compile command per source folder: a batch's of that folder, with the
# include folders and definitions of every target of the folder.
python3 - "$dir" "$PWD" "$work" <<'PY'
import json, os, re, shlex, sys
build, root, work = sys.argv[1:4]
build = os.path.abspath(build)
skipped = os.path.relpath(build, root)
changed = None
if os.path.exists(os.path.join(work, "changed")):
    changed = set(open(os.path.join(work, "changed")).read().split())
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
        commands[folder][2].extend(f for f in flags if f not in commands[folder][2])
    else:
        commands[folder] = [entry["directory"], rest, flags]
jobs = []
for folder, (directory, rest, flags) in sorted(commands.items()):
    path = os.path.join(root, folder)
    if folder.startswith(skipped) or not os.path.isdir(path):
        continue
    args = rest[:1] + [part for flag in flags for part in flag.split(" ", 1)] + rest[1:]
    # A folder's files and those of its subfolders without a CMakeLists.txt
    # of their own (the sources a folder's list names from below it).
    names = []
    for at, subfolders, files in os.walk(path):
        subfolders[:] = sorted(d for d in subfolders
                               if not os.path.exists(os.path.join(at, d, "CMakeLists.txt")))
        names += [os.path.relpath(os.path.join(at, name), path) for name in sorted(files)]
    for name in names:
        file = os.path.join(folder, name)
        if changed is not None and file not in changed:
            continue
        if name.endswith(".h"):
            # Twice: the second inclusion shows a missing include guard.
            probe = os.path.join(work, file.replace("/", "_") + ".cpp")
            with open(probe, "w") as f:
                f.write('#include "%s"\n#include "%s"\n' % (file, file))
        elif name.endswith(".cpp") and changed is not None:
            probe = os.path.join(root, file)
        else:
            continue
        jobs.append("cd %s && %s -fsyntax-only %s" % (shlex.quote(directory), shlex.join(args), shlex.quote(probe)))
with open(os.path.join(work, "jobs"), "w") as f:
    f.write("".join(job + "\n" for job in jobs))
print("check-headers: %d files" % len(jobs))
PY

# Each failing file prints its errors; the check fails if any did.
if tr '\n' '\0' < "$work/jobs" | xargs -0 -r -P "$(nproc)" -n 1 \
    bash -c 'bash -c "$1" 2>&1 || { echo "check-headers: failed: ${1##* }"; exit 1; }' _; then
  echo "check-headers: each compiles on its own"
else
  exit 1
fi
