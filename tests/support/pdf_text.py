#!/usr/bin/python3
"""Prints the text of a PDF made by the print spooler's text filter, one line
per text line, pages separated by a form feed.

The filter embeds TrueType fonts with glyph numbers as character codes and
no table back to Unicode, so text extractors read its glyph numbers as
characters. Here each glyph number is turned back into its character through
the embedded font's own character map. Lines are ordered top to bottom, and
the text shown on one line is joined in the order it is drawn.

Usage: pdf_text.py FILE.pdf
"""
import io
import sys

from fontTools.ttLib import TTFont
from pypdf import PdfReader
from pypdf.generic import ContentStream


def glyph_map(font):
    """Glyph number -> character for one font of a page."""
    font = font.get_object()
    if font.get("/Subtype") != "/Type0":
        return None
    cid_font = font["/DescendantFonts"][0].get_object()
    data = cid_font["/FontDescriptor"]["/FontFile2"].get_object().get_data()
    tt = TTFont(io.BytesIO(data))
    chars = {}
    for code, name in sorted(tt.getBestCmap().items()):
        chars.setdefault(tt.getGlyphID(name), chr(code))
    return chars


def decode(string, chars):
    """The characters a shown string stands for."""
    if hasattr(string, "get_original_bytes"):
        data = string.get_original_bytes()
    elif isinstance(string, str):
        data = string.encode("latin-1")
    else:
        data = bytes(string)
    if chars is None:
        return data.decode("latin-1")
    return "".join(chars.get((data[i] << 8) | data[i + 1], "\ufffd")
                   for i in range(0, len(data) - 1, 2))


def show_text(content, resources, reader, lines):
    """Adds the text a content stream shows to lines (by height), following
    the forms it draws (the spooler's page filter puts each page in one)."""
    resources = resources.get_object() if resources else {}
    fonts = resources.get("/Font")
    fonts = fonts.get_object() if fonts else {}
    maps = {name: glyph_map(ref) for name, ref in fonts.items()}
    forms = resources.get("/XObject")
    forms = forms.get_object() if forms else {}
    chars = None
    y = 0.0
    for operands, op in ContentStream(content, reader).operations:
        if op == b"BT":
            y = 0.0
        elif op == b"Tf":
            chars = maps.get(operands[0])
        elif op in (b"Td", b"TD"):
            y += float(operands[1])
        elif op == b"Tm":
            y = float(operands[5])
        elif op in (b"Tj", b"'", b'"'):
            lines.setdefault(round(y, 1), []).append(decode(operands[-1], chars))
        elif op == b"TJ":
            text = "".join(decode(part, chars) for part in operands[0]
                           if not isinstance(part, (int, float)))
            lines.setdefault(round(y, 1), []).append(text)
        elif op == b"Do" and operands[0] in forms:
            form = forms[operands[0]].get_object()
            if form.get("/Subtype") == "/Form":
                show_text(form, form.get("/Resources"), reader, lines)


def page_lines(reader, page):
    lines = {}
    show_text(page.get_contents(), page.get("/Resources"), reader, lines)
    return ["".join(lines[key]) for key in sorted(lines, reverse=True)]


def main():
    reader = PdfReader(sys.argv[1])
    pages = ["\n".join(page_lines(reader, page)) for page in reader.pages]
    sys.stdout.write("\f".join(pages))


if __name__ == "__main__":
    main()
