#!/usr/bin/env python3
"""Writes a Bible-sized EPUB with pandoc: 66 books of 18 chapters (1,255 spine items, about
4.5 MB of text), verses of words drawn from a licence text that Debian ships.
Usage: make-long-epub.py OUT.epub"""
import os, random, subprocess, sys, tempfile

out = sys.argv[1]
words = open('/usr/share/common-licenses/GPL-3', encoding='utf-8').read().split()
rand = random.Random(1611)
lines = ['---', 'title: The Long Book', 'author: Bench', 'lang: en', '---', '']
for book in range(1, 67):
    lines.append(f'# Book {book}\n')
    for chapter in range(1, 19):
        lines.append(f'## Book {book}, chapter {chapter}\n')
        for verse in range(1, 26):
            lines.append(f'{verse} ' + ' '.join(rand.choice(words) for _ in range(28)) + '\n')
with tempfile.TemporaryDirectory() as work:
    source = os.path.join(work, 'long.md')
    with open(source, 'w', encoding='utf-8') as f:
        f.write('\n'.join(lines))
    subprocess.run(['pandoc', source, '-t', 'epub3', '--epub-chapter-level=2', '--toc-depth=1', '-o', out], check=True)
