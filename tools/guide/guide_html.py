#!/usr/bin/env python3
"""Writes the guide as one web page: the Markdown of docs/guide.md through Python-Markdown (Debian's
python3-markdown), with a small style sheet. Pictures keep their relative links (guide/NAME.png), so the page
works opened from disk with its guide/ folder beside it.

    guide_html.py GUIDE.md > guide.html
"""

import sys

import markdown

STYLE = """
body { font-family: "DejaVu Sans", sans-serif; max-width: 62em; margin: 2em auto; padding: 0 1em; line-height: 1.45;
       color: #1d1f27; }
table { border-collapse: collapse; margin: 0.6em 0; }
th, td { border: 1px solid #c4c6cf; padding: 0.2em 0.5em; vertical-align: top; text-align: left; }
th { background: #eceef3; }
td:first-child { white-space: nowrap; font-weight: bold; }
img { max-width: 100%; }
code { background: #f1f2f5; }
"""


def page(text):
    body = markdown.markdown(text, extensions=["tables", "toc", "fenced_code"], output_format="html")
    return ('<!DOCTYPE html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
            "<title>Tessaline: a guide for musicians</title>\n<style>%s</style>\n</head>\n<body>\n%s\n</body>\n"
            "</html>\n" % (STYLE, body))


if __name__ == "__main__":
    with open(sys.argv[1], encoding="utf-8") as f:
        sys.stdout.write(page(f.read()))
