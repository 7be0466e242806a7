#!/usr/bin/env python3
"""The suite's strength, measured: plants one-token faults in the program's own code, one
at a time, runs the native suite against each, and writes down which faults no test
caught.

Each fault (a mutant) is one of these, at a place drawn at random (with --seed, the same
places again): a comparison turned (== and !=, < and <=, > and >=, < and >), a logical
operator turned (&& and ||), a number changed (0 and 1, n and n+1), true and false
swapped, or a statement dropped (a call or an assignment ending its line). Comments,
strings, includes and static_asserts are left alone.

The sources are copied into build/mutate/src and built there once (Release, with the
tests); each mutant changes one file of the copy, is built incrementally, and the suite
runs with every test bounded (--timeout). A mutant is caught when a test fails, did not
build when the build fails, and survives when every test passes. A survivor listed in
tests/mutation/equivalent.txt (the file, the line as it stands, the line as mutated; a
reason why it changes nothing) is equivalent; any other survivor is real, and the run
says so. The report is build/mutate/report.txt; the exit code is 1 when a real survivor
is found.

The draw is by each mutant's own text (its file, its line, the change) and the seed, so
edits elsewhere leave the same faults drawn. --again runs only the real survivors of the
last report, as they stand now: once a test is added for each, in minutes.

With --windows the faults go into the code only the Windows programs build (by default
the Windows halves of the file seam, the desktop, the window and the picture decoders),
and the suite is the 64-bit Windows build's under 64-bit wine: its GoogleTest
executables and its end-to-end scripts, the window's among them.

A test that runs out of time is run again alone with four times the time: the mutant is
caught by it when it fails or runs out of time again (it hangs), and not when it passes
(it was only slow, on a busy machine).

Usage: scripts/mutate.py [--windows] [--count N] [--seed S] [--timeout SECONDS] [--again]
                         [FILE...]
It takes about a minute a mutant on a 2-core machine (about five with --windows): run it
on demand, not in the test command.
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# The program's own code that the rules of the summary and the files decide on.
DEFAULT_FILES = [
    "files/files_posix.cpp", "files/file_buffers.cpp", "files/utf16.cpp",
    "convert/convert_file.cpp", "naming/output_name.cpp", "mask/mask_converter.cpp",
    "mask/byte_map.cpp", "app/batch.cpp", "app/summary.cpp", "app/options.cpp",
    "app/progress_state.cpp", "app/display_name.cpp", "app/name_order.cpp",
]
WINDOWS_FILES = [
    "files/files_windows.cpp", "app/desktop_windows.cpp", "app/progress_windows.cpp",
    "picture/decoders_windows.cpp",
]
EQUIVALENT = os.path.join(ROOT, "tests", "mutation", "equivalent.txt")

SWAPS = [("==", "!="), ("!=", "=="), ("<=", "<"), ("<", "<="), (">=", ">"), (">", ">="),
         ("&&", "||"), ("||", "&&"), ("true", "false"), ("false", "true")]


def code_of(line):
    """The line without its comment and with its strings and characters blanked, so that
    no rule touches them; same length as the line."""
    out, i, quote = [], 0, None
    while i < len(line):
        c = line[i]
        if quote:
            out.append(" ")
            if c == "\\":
                out.append(" ")
                i += 2
                continue
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
            out.append(" ")
        elif line.startswith("//", i):
            out.append(" " * (len(line) - i))
            break
        else:
            out.append(c)
        i += 1
    return "".join(out)[:len(line)]


def mutants_of(path, lines):
    """Every one-token fault the rules can plant in `lines` of `path`: (line, column,
    before, after, rule)."""
    found = []
    in_block_comment = False
    for number, line in enumerate(lines):
        stripped = line.strip()
        if in_block_comment or stripped.startswith("/*"):
            in_block_comment = "*/" not in stripped
            continue
        if stripped.startswith(("#", "static_assert", "//")) or not stripped:
            continue
        code = code_of(line)
        for before, after in SWAPS:
            word = before.isalpha()
            for match in re.finditer((r"\b%s\b" if word else r"%s") % re.escape(before), code):
                at = match.start()
                # Not a part of a longer operator (<<, ->, >=, <= read as < or >), nor a template.
                neighbours = code[at - 1:at] + code[at + len(before):at + len(before) + 1]
                if not word and any(n in "<>=!-&|" for n in neighbours):
                    continue
                if before in ("<", ">") and re.search(r"\w<|<\w[\w:]*>|>\s*\w+\s*[({]|template", code):
                    continue  # templates and casts read alike
                found.append((number, at, before, after, "operator"))
        for match in re.finditer(r"(?<![\w.])(\d+)(?![\w.'])", code):
            value = int(match.group(1))
            after = "1" if value == 0 else "0" if value == 1 else str(value + 1)
            found.append((number, match.start(), match.group(1), after, "number"))
        previous = next((l.strip() for l in reversed(lines[:number]) if l.strip()), ";")
        starts = previous.endswith((";", "{", "}")) or previous.startswith("//")
        if starts and re.match(r"[\w:.>\-\[\]()]+(\s*[-+*/|&]?=\s*|\()[^;]*;\s*$", stripped) and \
                not re.match(r"(return|const|auto|int|bool|std::|static|using|unsigned|char)\b", stripped) \
                and not stripped.endswith(("= delete;", "= default;")):
            found.append((number, line.index(stripped), stripped, "/* dropped */", "statement"))
    return [(path,) + m for m in found]


def apply(lines, mutant):
    _, number, at, before, after, rule = mutant
    changed = list(lines)
    line = changed[number]
    changed[number] = line[:at] + after + line[at + len(before):]
    return changed


def run(command, cwd, timeout=None):
    try:
        return subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, errors="replace", timeout=timeout)
    except subprocess.TimeoutExpired as expired:
        output = expired.stdout or b""
        return subprocess.CompletedProcess(command, 124, output.decode("utf-8", "replace")
                                           if isinstance(output, bytes) else output)


def suite_passes(build, work, timeout):
    """Runs the suite of `build`: (whether every test passed, whether a test failed only by
    running out of time twice, the second time with four times as long)."""
    jobs = str(os.cpu_count() or 2)
    tested = run(["ctest", "--test-dir", build, "-j", jobs, "--timeout", str(timeout),
                  "--stop-on-failure"], work)
    if tested.returncode == 0:
        return True, False
    timed_out = re.findall(r"Test\s+#\d+: (\S+)[^\n]*?\*\*\*Timeout", tested.stdout)
    failed = re.findall(r"Test\s+#\d+: (\S+)[^\n]*?\*\*\*(?!Timeout|Skipped)", tested.stdout)
    if failed or not timed_out:
        return False, False
    # Only slow tests failed: each again, alone, with four times as long; then the rest.
    for name in timed_out:
        again = run(["ctest", "--test-dir", build, "--timeout", str(4 * timeout),
                     "-R", "^" + re.escape(name) + "$"], work)
        if again.returncode != 0:
            return False, "***Timeout" in again.stdout
    rest = run(["ctest", "--test-dir", build, "-j", jobs, "--timeout", str(4 * timeout),
                "--stop-on-failure", "-E", "^(" + "|".join(map(re.escape, timed_out)) + ")$"], work)
    return rest.returncode == 0, "***Timeout" in rest.stdout


def main():
    parser = argparse.ArgumentParser(description="Plants one-token faults and runs the suite.")
    parser.add_argument("--count", type=int, default=100)
    parser.add_argument("--seed", type=int, default=43)
    parser.add_argument("--windows", action="store_true",
                        help="the Windows-only code, against the 64-bit build's suite under wine")
    parser.add_argument("--timeout", type=int, help="seconds a test may take before it is run "
                        "again with four times as long (default 120, 600 with --windows: "
                        "above the slowest test)")
    parser.add_argument("--again", action="store_true",
                        help="only the real survivors of the last report")
    parser.add_argument("files", nargs="*")
    options = parser.parse_args()
    options.files = options.files or (WINDOWS_FILES if options.windows else DEFAULT_FILES)
    options.timeout = options.timeout or (600 if options.windows else 120)

    work = os.path.join(ROOT, "build", "mutate-windows" if options.windows else "mutate")
    source = os.path.join(work, "src")
    build = os.path.join(work, "build")
    if os.path.exists(source):
        shutil.rmtree(source)
    shutil.copytree(ROOT, source, ignore=shutil.ignore_patterns("build", ".git"))
    settings = ["-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=ON"]
    if options.windows:
        # The end-to-end scripts compare masks with the reference, built here for this machine.
        reference = os.path.join(work, "reference")
        made = run(["cmake", "-S", ROOT, "-B", reference, "-DCMAKE_BUILD_TYPE=Release",
                    "-DBUILD_TESTING=ON"], work)
        if made.returncode == 0:
            made = run(["cmake", "--build", reference, "--target", "reference_mask"], work)
        if made.returncode != 0:
            print(made.stdout[-2000:])
            return 2
        settings += ["--toolchain", os.path.join(source, "cmake", "mingw-x86_64.cmake"),
                     "-DKESTRIVEL_REFERENCE_MASK=" + os.path.join(reference, "tests", "reference_mask")]
    configure = run(["cmake", "-S", source, "-B", build] + settings, work)
    built = run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)], work)
    if configure.returncode != 0 or built.returncode != 0:
        print(configure.stdout[-2000:], built.stdout[-2000:])
        return 2

    every = []
    originals = {}
    for path in options.files:
        with open(os.path.join(source, path), encoding="utf-8") as f:
            originals[path] = f.read().split("\n")
        every += mutants_of(path, originals[path])
    def draw(mutant):
        path, number, at, before, after, _ = mutant
        line = originals[path][number]
        column = at - (len(line) - len(line.lstrip()))
        text = f"{options.seed}\0{path}\0{line.strip()}\0{column}\0{before}\0{after}"
        return hashlib.sha256(text.encode("utf-8")).hexdigest()

    every.sort(key=draw)
    chosen = every[:options.count]
    report_path = os.path.join(work, "report.txt")
    if options.again:
        again = set()
        with open(report_path, encoding="utf-8") as f:
            for line in f:
                found = re.match(r"\s*\d+ real\s+(\S+):\d+ \w+: (.*)  ->  (.*)$", line.rstrip("\n"))
                if found:
                    again.add(found.groups())
        chosen = [m for m in every
                  if (m[0], originals[m[0]][m[1]].strip(), apply(originals[m[0]], m)[m[1]].strip())
                  in again]
    equivalent = {}
    if os.path.exists(EQUIVALENT):
        with open(EQUIVALENT, encoding="utf-8") as f:
            for entry in f.read().split("\n\n"):
                fields = entry.strip().split("\n")
                if len(fields) >= 3:
                    equivalent[(fields[0], fields[1].strip(), fields[2].strip())] = " ".join(fields[3:])

    results = {"caught": 0, "did not build": 0, "equivalent": 0, "real": 0}
    report = []
    for index, mutant in enumerate(chosen, 1):
        path, number = mutant[0], mutant[1]
        lines = apply(originals[path], mutant)
        with open(os.path.join(source, path), "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
        before_line, after_line = originals[path][number].strip(), lines[number].strip()
        made = run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)], work)
        if made.returncode != 0:
            result = "did not build"
        else:
            passed, hung = suite_passes(build, work, options.timeout)
            if passed:
                why = equivalent.get((path, before_line, after_line))
                result = "equivalent" if why is not None else "real"
            else:
                result = "caught"
                if hung:
                    report.append(f"  (by a hang: {path}:{number + 1})")
        results[result] += 1
        line = f"{index:3} {result:13} {path}:{number + 1} {mutant[5]}: {before_line}  ->  {after_line}"
        report.append(line)
        print(line, flush=True)
        with open(os.path.join(source, path), "w", encoding="utf-8") as f:
            f.write("\n".join(originals[path]))
    run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)], work)
    summary = ", ".join(f"{v} {k}" for k, v in results.items())
    with open(report_path, "w", encoding="utf-8") as f:
        f.write(f"{len(chosen)} mutants of {len(every)} (seed {options.seed}"
                f"{', the last real survivors again' if options.again else ''}): {summary}\n\n")
        f.write("\n".join(report) + "\n")
    print(f"{len(chosen)} mutants of {len(every)}: {summary}; report: {os.path.join(work, 'report.txt')}")
    return 1 if results["real"] > 0 else 0


if __name__ == "__main__":
    sys.exit(main())
