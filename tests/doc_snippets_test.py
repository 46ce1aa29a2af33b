#!/usr/bin/env python3
"""Every C and C++ snippet of the README and docs/ compiles as it is written,
with warnings as errors: C against the installed interface (include/, the
shared library), C++ against what the snippet says it needs (the source tree
and the static libraries). A snippet with a main() is linked and run on the
bundled sample, with AddressSanitizer and LeakSanitizer watching, and must
succeed: it frees what it allocates and reads only what it was given.
    doc_snippets_test.py SOURCE_DIR BUILD_DIR"""
import pathlib
import re
import subprocess
import sys
import tempfile

source, build = (pathlib.Path(p).resolve() for p in sys.argv[1:3])
sample = source / "samples" / "seeding_720x576.field"
documents = [source / "README.md", *sorted((source / "docs").glob("*.md")), source / "bench" / "RESULTS.md"]
sanitizers = ["-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-fno-omit-frame-pointer"]
warnings = ["-Wall", "-Wextra", "-Werror"]


def snippets():
    for document in documents:
        block, language, line = None, None, 0
        for number, text in enumerate(document.read_text(encoding="utf-8").split("\n"), 1):
            if block is None and text in ("```c", "```cpp"):
                block, language, line = [], text[3:], number
            elif block is not None and text == "```":
                yield document.relative_to(source), line, language, "\n".join(block) + "\n"
                block = None
            elif block is not None:
                block.append(text)


def compile_and_run(language, code, work):
    has_main = re.search(r"^int main\(", code, re.M) is not None
    if language == "c":
        path = work / "snippet.c"
        command = ["cc", "-std=c99", "-pedantic", *warnings, f"-I{source / 'include'}"]
        libraries = [f"-L{build}", "-lmorvel", f"-Wl,-rpath,{build}"]
    else:
        path = work / "snippet.cpp"
        command = ["c++", "-std=c++20", *warnings, f"-I{source}", f"-I{source / 'include'}", f"-I{build / 'generated'}"]
        libraries = [str(build / "libmorvel_pictures.a"), str(build / "libmorvel_encode.a"),
                     str(build / "libmorvel_static.a"), "-lpthread"]
    path.write_text(code)
    if not has_main:
        return subprocess.run([*command, "-c", str(path), "-o", str(work / "snippet.o")], capture_output=True, text=True)
    program = work / "snippet"
    built = subprocess.run([*command, *sanitizers, str(path), "-o", str(program), *libraries], capture_output=True, text=True)
    if built.returncode != 0:
        return built
    return subprocess.run([str(program), str(sample)], capture_output=True, text=True, cwd=work,
                          env={"ASAN_OPTIONS": "detect_leaks=1", "PATH": "/usr/bin:/bin"})


passed = failed = 0
with tempfile.TemporaryDirectory() as temporary:
    for document, line, language, code in snippets():
        result = compile_and_run(language, code, pathlib.Path(temporary))
        if result.returncode == 0:
            passed += 1
        else:
            failed += 1
            print(f"FAILED: the {language} snippet at {document}:{line}\n{result.stdout}{result.stderr}")
print(f"doc snippets: {passed} passed, {failed} failed")
sys.exit(1 if failed or not passed else 0)
