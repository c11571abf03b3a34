#!/usr/bin/python3
"""Checks the include graph of the product code against its layers.

Every quoted include is resolved to the project header it names; a file may include only
headers of its own folder and of the folders below it. Qt headers are checked by module: the
conversion core (codec, byte files, grisp/core, the shared library libgrisp/), the command
line's front (cli/) and the Python module (python/) include no Qt at all, Qt Multimedia is included nowhere, only platform/audio includes the sound server's
client library (<pulse/...>), and only platform/widgets and app include Qt Widgets.
Prints each breach and exits 1 if there is one.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Each layer with the layers it may include, lowest first.
LAYERS = {
    "codec": [],
    "platform/files": [],
    "platform/widgets": ["platform/files"],
    "platform/audio": ["platform/files", "platform/widgets"],
    "EnhWave": ["platform/audio", "platform/widgets", "platform/files"],
    "grisp/core": ["codec", "platform/files"],
    "grisp": ["grisp/core", "codec", "EnhWave", "platform/audio", "platform/widgets", "platform/files"],
    # The window draws what the components compute: no codec, no byte files of its own.
    "app": ["grisp", "grisp/core", "EnhWave", "platform/audio", "platform/widgets"],
    "cli": ["grisp/core", "codec", "platform/files"],
    "libgrisp": ["grisp/core", "codec", "platform/files"],
    # The Python module: the conversion core as numpy arrays and exceptions, no Qt.
    "python": ["grisp/core", "codec", "platform/files"],
    "cli/sound": ["cli", "grisp", "grisp/core", "codec", "EnhWave", "platform/audio", "platform/widgets", "platform/files"],
}
# The command line's front (cli/) runs the conversions without Qt; its sound commands are cli/sound/.
NO_QT = {"codec", "platform/files", "grisp/core", "cli", "libgrisp", "python"}
PULSE_ALLOWED = {"platform/audio"}
WIDGETS_ALLOWED = {"platform/widgets", "app"}

QT_INCLUDE_DIRS = ["/usr/include/x86_64-linux-gnu/qt6", "/usr/include/aarch64-linux-gnu/qt6", "/usr/include/qt6"]
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(path):
    """The deepest layer folder holding path (relative to the root), or None."""
    best = None
    for layer in LAYERS:
        if path.startswith(layer + "/") and (best is None or len(layer) > len(best)):
            best = layer
    return best


def qt_module(header):
    """The Qt module a <...> include belongs to, or None when it is not a Qt header."""
    if "/" in header:
        first = header.split("/")[0]
        return first if first.startswith("Qt") else None
    if not header.startswith("Q"):
        return None
    for base in QT_INCLUDE_DIRS:
        if not os.path.isdir(base):
            continue
        for module in os.listdir(base):
            if os.path.isfile(os.path.join(base, module, header)):
                return module
    return None


def main():
    headers = {}
    sources = []
    for layer in LAYERS:
        folder = os.path.join(ROOT, layer)
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            path = os.path.join(layer, name)
            if not name.endswith((".h", ".cpp")):
                continue
            sources.append(path)
            if name.endswith(".h"):
                headers.setdefault(name, []).append(path)

    # Test support (the scripted wave backend among it) is never included by product code.
    support = os.path.join(ROOT, "tests", "support")
    for name in os.listdir(support) if os.path.isdir(support) else []:
        if name.endswith(".h"):
            headers.setdefault(name, []).append(os.path.join("tests", "support", name))

    breaches = []
    for name, places in headers.items():
        if len(places) > 1:
            breaches.append(f"{name}: one name for several headers: {', '.join(places)}")

    module_cache = {}
    for path in sorted(sources):
        layer = layer_of(path)
        with open(os.path.join(ROOT, path), encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                kind, header = match.groups()
                where = f"{path}:{number}"
                if kind == '"':
                    if header.startswith("ui_"):
                        if layer != "app":
                            breaches.append(f"{where}: generated form header outside app/")
                        continue
                    target = headers.get(os.path.basename(header))
                    if not target:
                        continue  # a header of another project or of the build
                    target_layer = layer_of(target[0])
                    if target_layer is None:
                        breaches.append(f"{where}: {layer}/ includes test support {target[0]}")
                    elif target_layer != layer and target_layer not in LAYERS[layer]:
                        breaches.append(f"{where}: {layer}/ includes {target[0]} of {target_layer}/")
                    continue
                if header.startswith("pulse/"):
                    if layer not in PULSE_ALLOWED:
                        breaches.append(f"{where}: libpulse <{header}> outside platform/audio/")
                    continue
                if header not in module_cache:
                    module_cache[header] = qt_module(header)
                module = module_cache[header]
                if module is None:
                    continue
                if layer in NO_QT:
                    breaches.append(f"{where}: {layer}/ includes Qt header <{header}>")
                elif module == "QtMultimedia":
                    breaches.append(f"{where}: Qt Multimedia <{header}>: sound goes through libpulse in platform/audio/")
                elif module == "QtWidgets" and layer not in WIDGETS_ALLOWED:
                    breaches.append(f"{where}: Qt Widgets <{header}> outside platform/widgets/ and app/")

    for breach in breaches:
        print(breach)
    print(f"{len(sources)} files checked, {len(breaches)} breaches")
    return 1 if breaches else 0


if __name__ == "__main__":
    sys.exit(main())
