#!/usr/bin/env python3
"""Writes ui/src/components/support/licenses.generated.ts: the open-source components inside
the application, for the About pane's licences dialog.

The interface list is the runtime dependency closure of ui/package.json as resolved in
ui/package-lock.json (development tools and optional peers are left out). The native list is
the libraries the build links, with the version installed on this machine and a licence from
the table below. Run it again after a dependency or a Debian package changes:

    python3 tools/licenses/generate.py
"""
import json
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
OUT = ROOT / 'ui/src/components/support/licenses.generated.ts'

# (shown name, where the version comes from, SPDX licence). The version source is a
# pkg-config module, or "deb:PACKAGE" where the module reports no upstream version.
NATIVE = [
    ('BLAKE3', 'deb:librust-blake3-dev', 'CC0-1.0 OR Apache-2.0'),
    ('Brotli', 'libbrotlidec', 'MIT'),
    ('cairo', 'cairo', 'LGPL-2.1-only OR MPL-1.1'),
    ('dlib', 'dlib-1', 'BSL-1.0'),
    ('Exiv2', 'exiv2', 'GPL-2.0-or-later'),
    ('fmt', 'fmt', 'MIT'),
    ('Fontconfig', 'fontconfig', 'HPND-sell-variant'),
    ('FreeType', 'deb:libfreetype-dev', 'FTL OR GPL-2.0-or-later'),
    ('GLib', 'glib-2.0', 'LGPL-2.1-or-later'),
    ('GTK 3', 'gtk+-3.0', 'LGPL-2.1-or-later'),
    ('HarfBuzz', 'harfbuzz', 'MIT-Modern-Variant'),
    ('Highway', 'libhwy', 'Apache-2.0'),
    ('ICU', 'icu-uc', 'Unicode-DFS-2016'),
    ('lcms2', 'lcms2', 'MIT'),
    ('libarchive', 'libarchive', 'BSD-2-Clause'),
    ('libcurl', 'libcurl', 'curl'),
    ('libde265', 'libde265', 'LGPL-3.0-or-later'),
    ('libdeflate', 'libdeflate', 'MIT'),
    ('libheif', 'libheif', 'LGPL-3.0-or-later'),
    ('libjpeg-turbo', 'libjpeg', 'IJG AND BSD-3-Clause AND Zlib'),
    ('libpng', 'libpng', 'libpng-2.0'),
    ('LibRaw', 'libraw', 'LGPL-2.1-only OR CDDL-1.0'),
    ('libsecret', 'libsecret-1', 'LGPL-2.1-or-later'),
    ('libsodium', 'libsodium', 'ISC'),
    ('libsoup', 'libsoup-3.0', 'LGPL-2.0-or-later'),
    ('libtiff', 'libtiff-4', 'libtiff'),
    ('libwebp', 'libwebp', 'BSD-3-Clause'),
    ('oneTBB', 'tbb', 'Apache-2.0'),
    ('OpenCV', 'opencv4', 'Apache-2.0'),
    ('OpenSSL', 'openssl', 'Apache-2.0'),
    ('QR Code generator', 'qrcodegencpp', 'MIT'),
    ('SQLite', 'sqlite3', 'blessing'),
    ('WebKitGTK', 'webkit2gtk-4.1', 'LGPL-2.1-or-later AND BSD-2-Clause'),
    ('zlib', 'zlib', 'Zlib'),
]


def fail(message):
    sys.exit(f'generate.py: {message}')


def native_version(source):
    if source.startswith('deb:'):
        cmd = ['dpkg-query', '-W', '-f=${Version}', source[4:]]
    else:
        cmd = ['pkg-config', '--modversion', source]
    try:
        out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError) as error:
        fail(f'no version for {source}: {error}')
    if source.startswith('deb:'):
        # "1:2.12.1+dfsg-5+deb12u4" -> "2.12.1": epoch, repack and Debian revision dropped.
        out = out.split(':', 1)[-1].rsplit('-', 1)[0].split('+', 1)[0]
    if not out:
        fail(f'empty version for {source}')
    return out


def resolve(packages, from_key, name):
    """The lockfile entry node would load for `name` required from the package at from_key."""
    base = from_key
    while True:
        key = f'{base}/node_modules/{name}' if base else f'node_modules/{name}'
        if key in packages:
            return key
        if not base:
            return None
        cut = base.rfind('/node_modules/')
        base = base[:cut] if cut >= 0 else ''


def interface_components():
    lock = json.loads((ROOT / 'ui/package-lock.json').read_text(encoding='utf-8'))
    packages = lock.get('packages')
    if lock.get('lockfileVersion') not in (2, 3) or not isinstance(packages, dict):
        fail('ui/package-lock.json has no "packages" table (lockfile version 2 or 3 expected)')
    seen, queue = set(), ['']
    while queue:
        key = queue.pop()
        entry = packages[key]
        wanted = dict(entry.get('dependencies', {}))
        wanted.update(entry.get('optionalDependencies', {}))
        optional_peers = {n for n, meta in entry.get('peerDependenciesMeta', {}).items() if meta.get('optional')}
        wanted.update({n: v for n, v in entry.get('peerDependencies', {}).items() if n not in optional_peers})
        for name in wanted:
            found = resolve(packages, key, name)
            if found is None:
                if name in entry.get('optionalDependencies', {}):
                    continue
                fail(f'{name} (needed by {key or "ui"}) is not in ui/package-lock.json')
            if found not in seen:
                seen.add(found)
                queue.append(found)
    components = {}
    for key in seen:
        entry = packages[key]
        name = key.rsplit('node_modules/', 1)[1]
        if not entry.get('version') or not entry.get('license'):
            fail(f'{key} has no version or licence in ui/package-lock.json')
        components[(name, entry['version'])] = entry['license']
    return [{'name': n, 'version': v, 'license': l} for (n, v), l in components.items()]


def native_components():
    return [{'name': n, 'version': native_version(s), 'license': l} for n, s, l in NATIVE]


def ordered(components):
    return sorted(components, key=lambda c: (c['name'].lower(), c['name'], c['version']))


def render(name, components):
    lines = [f'export const {name}: readonly OpenSourceComponent[] = [']
    for c in ordered(components):
        lines.append(f'  {{ name: {json.dumps(c["name"])}, version: {json.dumps(c["version"])}, license: {json.dumps(c["license"])} }},')
    lines.append('];')
    return '\n'.join(lines)


def main():
    text = '\n\n'.join([
        '// Generated by tools/licenses/generate.py; do not edit by hand.',
        'export interface OpenSourceComponent {\n  name: string;\n  version: string;\n  license: string;\n}',
        render('interfaceComponents', interface_components()),
        render('nativeComponents', native_components()),
    ]) + '\n'
    OUT.write_text(text, encoding='utf-8')
    print(f'wrote {OUT.relative_to(ROOT)}')


if __name__ == '__main__':
    main()
