#!/usr/bin/python3
"""Checks that scripts/install-deps.sh brings every program the scripts and tests call.

The programs are read from the project's own files, not from a list kept by hand: the words in
command position of the shell scripts, of the string literals of the C++ and Python tests (what
they hand to std::system, execvp or subprocess) and of the CMake commands, the absolute paths
under /usr, /bin, /sbin, /lib and /etc those files name, and the modules the Python scripts
import. Each program found on this machine is resolved (readlink -f, which also follows the
alternatives links) and looked up with dpkg -S, under /usr/bin and /bin alike, since usrmerge
keeps the package database on the old names. Its package must be listed in the install script,
be in the Depends/Pre-Depends closure of the listed ones (Recommends are not installed there), or
belong to every Debian system (Essential or Priority required, what debootstrap's minbase holds).
A program that comes from no package at all (installed by hand) fails too.

Prints each program that would be missing on a new machine, with its package, and exits 1 if
there is one; with -v also what each program resolved to. --cmake-cache FILE also checks what a
configured build found (its CMakeCache.txt: libraries, headers, programs). --without PACKAGE (repeatable) checks
as if the install script did not list that package, which shows that the check catches it. A
script that calls python3 by its bare name fails too: it must call /usr/bin/python3.
"""
import ast
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The files whose commands run in the build, the tests and the run scripts.
SHELL_FILES = ["test.sh", "run.sh", ".ci/run"]
SCAN_FOLDERS = ["scripts", "tests", "cmake", "fuzz"]
SKIP_FOLDERS = {"seeds", "regressions"}

# Words after which the next word is again a command.
SEPARATORS = {"|", "||", "&&", ";", "&", "(", ")", "{", "}", "!", "then", "do", "else", "elif",
              "if", "while", "until", "$(", "`", "exec", "command", "-v", "-c"}
# Programs that run the command after them (and are programs themselves).
WRAPPERS = {"xargs", "nohup", "nice", "timeout", "env", "sudo", "taskset", "setpriv", "unshare",
            "xvfb-run", "time", "stdbuf", "chroot"}
# Wrapper options that take a value of their own, so that value is no command.
OPTIONS_WITH_VALUE = {"-c": "taskset", "-s": "xvfb-run", "-n": "nice", "-u": "env", "-k": "timeout",
                      "--reuid": "setpriv", "--regid": "setpriv", "--groups": "setpriv",
                      "--inh-caps": "setpriv", "--bounding-set": "setpriv"}
SHELL_WORDS = {"for", "in", "case", "esac", "fi", "done", "function", "return", "local",
               "export", "set", "shift", "unset", "read", "trap", "wait", "cd", "eval",
               "source", ".", "exit", "declare", "readonly", "break", "continue", "[[", "]]"}
PATH_PATTERN = re.compile(r"(?<![\w./$-])/(?:usr|bin|sbin|lib|lib64|etc)/[A-Za-z0-9_.+/-]*[A-Za-z0-9_+-]")


def project_files():
    for name in SHELL_FILES:
        path = os.path.join(ROOT, name)
        if os.path.isfile(path):
            yield path
    for folder in SCAN_FOLDERS:
        for top, dirs, files in os.walk(os.path.join(ROOT, folder)):
            dirs[:] = [d for d in dirs if d not in SKIP_FOLDERS]
            for name in files:
                path = os.path.join(top, name)
                if path != os.path.abspath(__file__):
                    yield path


def kind_of(path):
    name = os.path.basename(path)
    if name.endswith((".cpp", ".h")):
        return "c++"
    if name.endswith(".py"):
        return "python"
    if name == "CMakeLists.txt" or name.endswith(".cmake"):
        return "cmake"
    if name.endswith(".sh") or os.path.relpath(path, ROOT) in SHELL_FILES:
        return "shell"
    try:
        with open(path, "rb") as f:
            first = f.readline()
    except OSError:
        return None
    if first.startswith(b"#!") and (b"sh" in first or b"bash" in first):
        return "shell"
    return None


def cxx_literals(text):
    """The string literals of C++ code, adjacent ones joined, escapes left as they are."""
    text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    pieces = []
    joined = []
    for match in re.finditer(r'R"(\w*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"|(\S)', text, flags=re.S):
        if match.group(4) is not None:
            if joined:
                pieces.append("".join(joined))
                joined = []
            continue
        joined.append(match.group(2) if match.group(2) is not None else match.group(3))
    if joined:
        pieces.append("".join(joined))
    return pieces


def python_literals(text):
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return []
    docstrings = {id(node.value) for node in ast.walk(tree) if isinstance(node, ast.Expr)}
    return [node.value for node in ast.walk(tree)
            if isinstance(node, ast.Constant) and isinstance(node.value, str) and id(node) not in docstrings]


def python_imports(text):
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return []
    names = []
    for node in ast.walk(tree):
        if isinstance(node, ast.Import):
            names += [alias.name.split(".")[0] for alias in node.names]
        elif isinstance(node, ast.ImportFrom) and node.level == 0 and node.module:
            names.append(node.module.split(".")[0])
    return names


def shell_lines(text):
    """Shell text with comments dropped and continued lines joined."""
    text = text.replace("\\\n", " ")
    text = re.sub(r"^\s*\w+=\([^)]*\)", " ", text, flags=re.M)  # arrays hold data, not commands
    lines = []
    for line in text.splitlines():
        if line.lstrip().startswith("#"):
            continue
        lines.append(re.sub(r"\s#.*", "", line))
    return lines


def command_words(line, functions=()):
    """The words of a line of shell that stand where a command stands; every argument of a call
    to one of the script's own functions counts too (launch NAME PROGRAM ...)."""
    spaced = line
    for token in ("$(", "||", "&&", "|", ";", "`", "(", ")"):
        spaced = spaced.replace(token, " " + token + " ")
    words = spaced.split()
    found = []
    expect = True
    skip_value = False
    calling = False
    for word in words:
        bare = word.strip("'\"")
        if skip_value:
            skip_value = False
            continue
        if bare in SEPARATORS:
            expect = True
            continue
        if bare in WRAPPERS and expect:
            found.append(bare)
            continue
        if not expect:
            if calling and re.fullmatch(r"[A-Za-z0-9_.+-]+", bare):
                found.append(bare)
            continue
        if bare in OPTIONS_WITH_VALUE:
            skip_value = True
            continue
        if bare.startswith("-") or re.fullmatch(r"[\w]+=\S*", bare) or re.fullmatch(r"[\d.,]+[smh]?", bare):
            continue
        expect = False
        calling = bare in functions
        if bare in SHELL_WORDS or not re.fullmatch(r"[A-Za-z0-9_./+-]+", bare):
            continue
        found.append(bare)
    return found


def cmake_programs(text):
    found = []
    for match in re.finditer(r"find_program\(\s*\w+\s+(?:NAMES\s+)?([A-Za-z0-9_.+-]+)", text):
        found.append(match.group(1))
    for match in re.finditer(r"\bCOMMAND\s+([^\s)]+)", text):
        found.append(match.group(1))
    return found


def scan():
    """Programs, absolute paths and Python modules, each with the file that names it first."""
    programs, paths, modules, bare_pythons = {}, {}, {}, {}
    for path in project_files():
        kind = kind_of(path)
        if kind is None:
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        where = os.path.relpath(path, ROOT)
        words = []
        if kind == "shell":
            functions = set(re.findall(r"^\s*(?:function\s+)?([A-Za-z_][\w-]*)\s*\(\)", text, flags=re.M))
            for line in shell_lines(text):
                words += command_words(line, functions)
            first = text.split("\n", 1)[0]
            if first.startswith("#!"):
                words += command_words(first[2:])
        elif kind == "c++":
            for literal in cxx_literals(text):
                for line in literal.split("\\n"):
                    words += command_words(line)
        elif kind == "python":
            for literal in python_literals(text):
                # A project folder's name (a layer in check-layers.py) is no program.
                if os.path.isdir(os.path.join(ROOT, literal)):
                    continue
                for line in literal.splitlines():
                    words += command_words(line)
            first = text.split("\n", 1)[0]
            if first.startswith("#!"):
                words += command_words(first[2:])
            for module in python_imports(text):
                modules.setdefault(module, where)
        elif kind == "cmake":
            words += cmake_programs(text)
        for word in words:
            if word in ("python3", "python"):
                bare_pythons.setdefault(word, where)
            if "/" in word:
                if PATH_PATTERN.fullmatch(word):
                    paths.setdefault(word, where)
            else:
                programs.setdefault(word, where)
        if kind != "cmake":  # CMake names install destinations, not what runs
            for match in PATH_PATTERN.finditer(text):
                paths.setdefault(match.group(0), where)
    return programs, paths, modules, bare_pythons


def cmake_cache_paths(cache):
    """The files and folders the configured build found (libraries, headers, programs, package
    folders), from its CMakeCache.txt: what the build itself needs installed. What CMake and Qt
    look up whether or not it is there (CTest's valgrind and gcov, Qt's OpenGL and Vulkan
    libraries, the toolchain's own entries) is left out."""
    optional = {"MEMORYCHECK_COMMAND", "COVERAGE_COMMAND"}
    optionalPrefixes = ("CMAKE_", "OPENGL_", "Vulkan_")
    found = {}
    with open(cache, encoding="utf-8", errors="replace") as f:
        for line in f:
            match = re.match(r"([A-Za-z0-9_]+):(FILEPATH|PATH|INTERNAL)=(/\S.*)$", line.rstrip("\n"))
            if not match or match.group(1) in optional or match.group(1).startswith(optionalPrefixes):
                continue
            for value in match.group(3).split(";"):
                if not value.startswith(("/usr/", "/bin/", "/lib/")) or not os.path.exists(value):
                    continue
                where = "the build (" + match.group(1) + ")"
                # A folder of headers of its own is judged by its headers: other packages may
                # put folders of theirs into it (numpy into Python's).
                if match.group(1).endswith("INCLUDE_DIR") and value != "/usr/include" and os.path.isdir(value):
                    for name in sorted(os.listdir(value)):
                        if os.path.isfile(os.path.join(value, name)) and not os.path.islink(os.path.join(value, name)):
                            found.setdefault(os.path.join(value, name), where)
                    continue
                found.setdefault(value, where)
    return found


def merged_names(path):
    """A path and its other name under usrmerge (/usr/bin/x and /bin/x)."""
    parts = path.split("/")
    if len(parts) > 3 and parts[1] == "usr" and parts[2] in ("bin", "sbin", "lib", "lib64"):
        return [path, path[4:]]
    if len(parts) > 2 and parts[1] in ("bin", "sbin", "lib", "lib64"):
        return [path, "/usr" + path]
    return [path]


def owners_of(paths):
    """The packages that own each path, by its own name or its usrmerge twin (one dpkg-query)."""
    names = sorted({name for path in paths for name in merged_names(path)})
    done = subprocess.run(["dpkg-query", "-S"] + names, capture_output=True, text=True)
    owned = {}
    for line in done.stdout.splitlines():
        packages, _, name = line.rpartition(": ")
        if packages.startswith("diversion by"):
            continue
        owned.setdefault(name, set()).update(p.strip().split(":")[0] for p in packages.split(","))
    return {path: set().union(*(owned.get(name, set()) for name in merged_names(path))) for path in paths}


def installed_packages():
    """Every installed package: its Depends groups, what it provides, and whether minbase has it."""
    fields = "${Package}\t${Status}\t${Essential}\t${Priority}\t${Provides}\t${Pre-Depends}, ${Depends}\n"
    done = subprocess.run(["dpkg-query", "-W", "-f", fields], capture_output=True, text=True, check=True)
    packages, providers = {}, {}
    for line in done.stdout.splitlines():
        name, status, essential, priority, provides, depends = line.split("\t")
        if not status.endswith(" installed"):
            continue
        groups = []
        for group in depends.split(","):
            alternatives = [re.sub(r"\(.*?\)|\[.*?\]|:\w+", "", a).strip() for a in group.split("|")]
            alternatives = [a for a in alternatives if a]
            if alternatives:
                groups.append(alternatives)
        packages[name] = {"groups": groups, "base": essential == "yes" or priority == "required"}
        for virtual in provides.split(","):
            virtual = re.sub(r"\(.*?\)", "", virtual).strip()
            if virtual:
                providers.setdefault(virtual, set()).add(name)
    return packages, providers


def listed_packages():
    with open(os.path.join(ROOT, "scripts", "install-deps.sh"), encoding="utf-8") as f:
        text = f.read()
    match = re.search(r"^packages=\((.*?)^\)", text, flags=re.S | re.M)
    if not match:
        sys.exit("check-deps: no packages=( ... ) list in scripts/install-deps.sh")
    body = "\n".join(re.sub(r"#.*", "", line) for line in match.group(1).splitlines())
    return body.split()


def closure(listed, packages, providers):
    """What apt installs for the listed packages without Recommends: each Depends group by its
    first alternative (a virtual one by its installed providers)."""
    reached = set()
    todo = list(listed)
    while todo:
        name = todo.pop()
        if name in reached:
            continue
        reached.add(name)
        if name not in packages:
            todo += sorted(providers.get(name, ()))
            continue
        for group in packages[name]["groups"]:
            first = group[0]
            if first in packages:
                todo.append(first)
            else:
                todo += sorted(providers.get(first, ()))
    return reached


def module_file(module):
    done = subprocess.run(
        ["/usr/bin/python3", "-c",
         "import importlib.util, sys\n"
         "s = importlib.util.find_spec(sys.argv[1])\n"
         "print(s.origin if s and s.origin not in (None, 'built-in', 'frozen') else '')",
         module], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else ""


def main():
    arguments = sys.argv[1:]
    verbose = "-v" in arguments
    without = {arguments[i + 1] for i, a in enumerate(arguments[:-1]) if a == "--without"}
    programs, paths, modules, bare_pythons = scan()
    if "--cmake-cache" in arguments:
        cache = arguments[arguments.index("--cmake-cache") + 1]
        for path, where in cmake_cache_paths(cache).items():
            paths.setdefault(path, where)
    packages, providers = installed_packages()
    listed = [p for p in listed_packages() if p not in without]
    accepted = closure(listed, packages, providers)
    accepted |= {name for name, package in packages.items() if package["base"]}

    own = {os.path.splitext(n)[0] for n in os.listdir(os.path.join(ROOT, "scripts"))}
    checks = []
    for program, where in sorted(programs.items()):
        called = shutil.which(program, path="/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin")
        if called:
            checks.append((program, called, where))
    for path, where in sorted(paths.items()):
        if os.path.exists(path):
            checks.append((path, path, where))
    for module, where in sorted(modules.items()):
        origin = module_file(module)
        if origin.startswith("/usr/") and not origin.startswith("/usr/local/"):
            checks.append(("python module " + module, origin, where))
        elif origin and module not in own and not origin.startswith(ROOT):
            checks.append(("python module " + module, origin, where))

    owners = owners_of({p for _, called, _ in checks for p in (called, os.path.realpath(called))})
    missing = 0
    said = set()
    for what, called, where in checks:
        resolved = os.path.realpath(called)
        found = owners[called] | owners[resolved]
        if verbose:
            print(f"{what}: {resolved} ({', '.join(sorted(found)) or 'no package'}), named in {where}")
        if not found:
            # Files of no package under /etc (resolv.conf) and folders the tests make are no
            # one's to install; a program or file elsewhere was put there by hand.
            if what.startswith("/etc/") or os.path.isdir(called):
                continue
            print(f"{what} ({resolved}, named in {where}) comes from no package: "
                  "install it from a Debian package listed in scripts/install-deps.sh")
            missing += 1
            continue
        # The name called and the file it resolves to must each come from a package that is
        # there (a folder from any one of the packages that hold it).
        for path in dict.fromkeys([called, resolved]):
            if owners[path] and not owners[path] & accepted:
                # One line for each package a source needs (a folder of headers holds many files).
                key = (where, tuple(sorted(owners[path])))
                missing += 1
                if key not in said:
                    said.add(key)
                    print(f"{what} ({path}, named in {where}) comes from {', '.join(sorted(owners[path]))}, "
                          "which scripts/install-deps.sh neither lists nor pulls in")
                break
    # Another Python may stand first on the PATH (pyenv, a virtual environment), without the
    # Debian modules the scripts import.
    for word, where in sorted(bare_pythons.items()):
        print(f"{where} calls {word} from the PATH: call /usr/bin/python3")
        missing += 1
    if missing:
        return 1
    print(f"{len(checks)} programs, paths and modules, each from a package the install script brings")
    return 0


if __name__ == "__main__":
    sys.exit(main())
