#!/usr/bin/env fontforge -lang=py -script
"""Converts three freely licensed fonts from npm packages into the launcher's
faces, renamed (the SIL Open Font License asks modified fonts to carry a name
of their own) and written under public/fonts/ with their licences.

  vx.otf              body face   (OpenType/CFF)  from Pixelify Sans
  vx-ten.ttf          heading face (TrueType)     from Silkscreen
  voxhollow-five.otf  spare face  (OpenType/CFF)  from VT323

Run once from frontend/ after npm ci:  fontforge -lang=py -script tools/make_fonts.py
"""
import os
import shutil

import fontforge

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, '..')
MODULES = os.path.join(ROOT, 'node_modules')
OUT = os.path.join(ROOT, 'public', 'fonts')

FACES = [
    ('@fontsource/pixelify-sans/files/pixelify-sans-latin-400-normal.woff2',
     '@fontsource/pixelify-sans/LICENSE', 'vx.otf', 'Voxhollow', 'LICENSE-vx.txt'),
    ('@expo-google-fonts/silkscreen/400Regular/Silkscreen_400Regular.ttf',
     '@expo-google-fonts/silkscreen/LICENSE_FONT', 'vx-ten.ttf', 'Voxhollow Ten', 'LICENSE-vx-ten.txt'),
    ('@expo-google-fonts/vt323/400Regular/VT323_400Regular.ttf',
     '@expo-google-fonts/vt323/LICENSE_FONT', 'voxhollow-five.otf', 'Voxhollow Five', 'LICENSE-voxhollow-five.txt'),
]

os.makedirs(OUT, exist_ok=True)
for source, licence, target, family, licence_target in FACES:
    font = fontforge.open(os.path.join(MODULES, source))
    origin = font.familyname
    if target == 'voxhollow-five.otf':
        # Only printable ASCII and the curly quotes: the face is declared, not drawn.
        font.selection.select(('ranges', 'unicode'), 0x20, 0x7E)
        for code in (0x2018, 0x2019, 0x201C, 0x201D):
            font.selection.select(('more', 'unicode'), code)
        font.selection.invert()
        for glyph in list(font.selection.byGlyphs):
            if glyph.glyphname != '.notdef':
                font.removeGlyph(glyph)
    # Pixel faces draw their fi/fl ligatures poorly at small sizes: drop them.
    for lookup in font.gsub_lookups:
        features = font.getLookupInfo(lookup)[2]
        if any(tag in ('liga', 'dlig') for tag, _scripts in features):
            font.removeLookup(lookup)
    postscript = family.replace(' ', '') + '-Regular'
    font.fontname = postscript
    font.familyname = family
    font.fullname = family
    font.weight = 'Regular'
    font.os2_weight = 400
    # Drop the naming-table entries that still carry the original names.
    names = []
    for lang, strid, value in font.sfnt_names:
        if strid in ('Family', 'SubFamily', 'Fullname', 'PostScriptName', 'UniqueID',
                     'Preferred Family', 'Preferred Styles', 'Compatible Full', 'WWS Family'):
            continue
        names.append((lang, strid, value))
    font.sfnt_names = tuple(names)
    font.appendSFNTName('English (US)', 'Family', family)
    font.appendSFNTName('English (US)', 'SubFamily', 'Regular')
    font.appendSFNTName('English (US)', 'Fullname', family)
    font.appendSFNTName('English (US)', 'PostScriptName', postscript)
    font.appendSFNTName('English (US)', 'UniqueID', postscript + ' (from ' + origin + ')')
    font.generate(os.path.join(OUT, target))
    font.close()
    with open(os.path.join(MODULES, licence)) as src, open(os.path.join(OUT, licence_target), 'w') as dst:
        dst.write('%s (%s) is a renamed conversion of "%s".\n\n' % (target, family, origin))
        dst.write(src.read())
    print('%s <- %s' % (target, origin))
