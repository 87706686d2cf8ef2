#!/usr/bin/env python3
"""Checks that each program defines every symbol a module it loads leaves
undefined, so that a module needing a symbol the program does not export
fails here instead of at its loading.

    check-module-symbols.py MODULE PROGRAM [PROGRAM...]

A program provides its own exported symbols and those of the shared
libraries it needs; the module's own libraries load with it. Prints the
missing symbols (demangled) of each program and exits 1 when any is
missing."""

import re
import subprocess
import sys


def symbols(path, defined):
    option = "--defined-only" if defined else "--undefined-only"
    out = subprocess.run(["nm", "-D", option, path], check=True, capture_output=True,
                         text=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) < 2:
            continue
        kind, name = fields[-2], fields[-1]
        # Weak references may stay unresolved.
        if not defined and kind in ("w", "v"):
            continue
        names.add(name.split("@")[0])
    return names


def libraries(path):
    out = subprocess.run(["ldd", path], check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        match = re.search(r"=>\s*(/\S+)", line) or re.match(r"\s*(/\S+)", line)
        if match:
            found.append(match.group(1))
    return found


def demangled(names):
    if not names:
        return []
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout
    return out.splitlines()


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    module, programs = sys.argv[1], sys.argv[2:]
    needed = symbols(module, False) - symbols(module, True)
    module_libraries = set(libraries(module))
    of_library = {}
    failed = False
    for program in programs:
        provided = symbols(program, True)
        for library in module_libraries | set(libraries(program)):
            if library not in of_library:
                of_library[library] = symbols(library, True)
            provided |= of_library[library]
        missing = sorted(needed - provided)
        name = program.rsplit("/", 1)[-1]
        if missing:
            failed = True
            print(f"{name} lacks {len(missing)} symbols {module.rsplit('/', 1)[-1]} needs:")
            for symbol in demangled(missing):
                print("  " + symbol)
        else:
            print(f"{name} defines all {len(needed)} symbols the module takes from outside")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
