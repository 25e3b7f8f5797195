#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Kelvano team
# SPDX-License-Identifier: MIT

"""make_page.py OUT PAGE.html PAGE.css PAGE.js [MODULE.js MODULE.wasm]...: the one page.

The style, every script and each module's WebAssembly (as base64, in KelvanoWasm, in the
order given) go into the page itself, and its content security policy allows exactly
those scripts and that style, by their SHA-256, and nothing from anywhere else.
"""
import base64
import hashlib
import sys


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def main(out, page, style, script, *modules):
    read = lambda path: open(path, encoding="utf-8").read()
    css = read(style)
    wasm = [base64.b64encode(open(path, "rb").read()).decode() for path in modules[1::2]]
    binaries = "const KelvanoWasm = [" + ",".join(f'"{w}"' for w in wasm) + "];"
    scripts = [read(module) for module in modules[0::2]] + [binaries, read(script)]
    for text in scripts + [css]:
        if "</script" in text.lower() or "</style" in text.lower():
            sys.exit(f"{out}: a part holds a closing tag and cannot stand inside the page")
    policy = ("default-src 'none'; script-src 'wasm-unsafe-eval' " + " ".join(digest(s) for s in scripts)
              + "; style-src " + digest(css) + "; connect-src 'none'; img-src 'none'; base-uri 'none'; form-action 'none'")
    html = read(page)
    html = html.replace("<!--POLICY-->", f'<meta http-equiv="Content-Security-Policy" content="{policy}">')
    html = html.replace("<!--STYLE-->", f"<style>{css}</style>")
    html = html.replace("<!--SCRIPTS-->", "".join(f"<script>{s}</script>" for s in scripts))
    with open(out, "w", encoding="utf-8") as f:
        f.write(html)


if __name__ == "__main__":
    main(*sys.argv[1:])
