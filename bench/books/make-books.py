#!/usr/bin/python3
"""Makes the EPUB and PDF books of the book rows of make bench, into the folder given.

    bible.epub   a Bible-sized EPUB: 66 books, 1,256 chapters (one spine item each), about 4.3 MB
                 of text, with a nested table of contents
    manual.pdf   a 397-page manual: embedded DejaVu fonts, a heading, a figure and 46 lines of
                 text on every page, an outline entry every 10 pages

Both are made from seeded pseudo-random words, so every run makes the same books.
Needs ReportLab (Debian: python3-reportlab) and fonts-dejavu-core.
"""
import os
import random
import sys
import zipfile

from reportlab.lib.pagesizes import letter
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.pdfgen import canvas

WORDS = ('and the of unto that he shall in his I for they be is them not him with all thou thy '
         'was which my me said but ye their have will thee from as are when this out were by upon '
         'man there hath Israel king people son house day land went came God LORD children hand '
         'against before earth made came brought city father heaven servant sword gold silver').split()


def sentence(rng, words):
    text = ' '.join(rng.choice(WORDS) for _ in range(words))
    return text[0].upper() + text[1:] + '.'


def make_epub(path):
    rng = random.Random(1611)
    books = [('Book %d' % (b + 1), 19) for b in range(66)]
    total = sum(count for _, count in books)
    books[-1] = (books[-1][0], books[-1][1] + 1256 - total)
    chapters = []
    for book, count in books:
        for chapter in range(1, count + 1):
            chapters.append((book, chapter))
    assert len(chapters) == 1256

    with zipfile.ZipFile(path, 'w') as z:
        z.writestr(zipfile.ZipInfo('mimetype'), 'application/epub+zip', compress_type=zipfile.ZIP_STORED)
        deflate = {'compress_type': zipfile.ZIP_DEFLATED}
        z.writestr('META-INF/container.xml', '<?xml version="1.0"?>\n'
                   '<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
                   '<rootfiles><rootfile full-path="OEBPS/content.opf" media-type="application/oebps-package+xml"/>'
                   '</rootfiles></container>', **deflate)
        manifest, spine = [], []
        for index, (book, chapter) in enumerate(chapters):
            name = 'c%04d.xhtml' % index
            verses = ''.join('<p><sup>%d</sup> %s %s</p>' % (v, sentence(rng, 12), sentence(rng, 10))
                             for v in range(1, 27))
            z.writestr('OEBPS/' + name, '<?xml version="1.0" encoding="utf-8"?>\n'
                       '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>%s %d</title></head>'
                       '<body><h2>%s, chapter %d</h2>%s</body></html>' % (book, chapter, book, chapter, verses),
                       **deflate)
            manifest.append('<item id="c%d" href="%s" media-type="application/xhtml+xml"/>' % (index, name))
            spine.append('<itemref idref="c%d"/>' % index)
        nav, at = [], 0
        for book, count in books:
            items = ''.join('<li><a href="c%04d.xhtml">Chapter %d</a></li>' % (at + c, c + 1) for c in range(count))
            nav.append('<li><a href="c%04d.xhtml">%s</a><ol>%s</ol></li>' % (at, book, items))
            at += count
        z.writestr('OEBPS/nav.xhtml', '<?xml version="1.0" encoding="utf-8"?>\n'
                   '<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops">'
                   '<head><title>Contents</title></head><body><nav epub:type="toc"><ol>%s</ol></nav></body></html>'
                   % ''.join(nav), **deflate)
        z.writestr('OEBPS/content.opf', '<?xml version="1.0" encoding="utf-8"?>\n'
                   '<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">'
                   '<metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">bench-bible</dc:identifier>'
                   '<dc:title>Bench Bible</dc:title><dc:language>en</dc:language>'
                   '<meta property="dcterms:modified">2026-01-01T00:00:00Z</meta></metadata>'
                   '<manifest><item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>%s'
                   '</manifest><spine>%s</spine></package>' % (''.join(manifest), ''.join(spine)), **deflate)


def make_pdf(path):
    rng = random.Random(397)
    pdfmetrics.registerFont(TTFont('DejaVu', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf'))
    pdfmetrics.registerFont(TTFont('DejaVuBold', '/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf'))
    doc = canvas.Canvas(path, pagesize=letter, invariant=1)
    doc.setTitle('Bench Manual')
    width, height = letter
    for page in range(1, 398):
        if page % 10 == 1:
            key = 'p%d' % page
            doc.bookmarkPage(key)
            doc.addOutlineEntry('Section %d' % (page // 10 + 1), key, level=0)
        doc.setFont('DejaVuBold', 16)
        doc.drawString(54, height - 60, 'Section %d.%d' % (page // 10 + 1, page % 10))
        doc.setStrokeColorRGB(0.2, 0.3, 0.6)
        doc.setFillColorRGB(0.85, 0.9, 1.0)
        doc.rect(54, height - 200, width - 108, 110, fill=1)
        for bar in range(12):
            doc.setFillColorRGB(0.2, 0.3 + bar * 0.05, 0.6)
            doc.rect(70 + bar * 40, height - 190, 28, 15 + rng.random() * 80, fill=1, stroke=0)
        doc.setFillColorRGB(0, 0, 0)
        doc.setFont('DejaVu', 10)
        for line in range(46):
            doc.drawString(54, height - 225 - line * 11.5, sentence(rng, 14)[:96])
        doc.drawCentredString(width / 2, 30, str(page))
        doc.showPage()
    doc.save()


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, make in (('bible.epub', make_epub), ('manual.pdf', make_pdf)):
        target = os.path.join(out, name)
        if not os.path.exists(target):
            make(target + '.tmp')
            os.replace(target + '.tmp', target)


if __name__ == '__main__':
    main()
