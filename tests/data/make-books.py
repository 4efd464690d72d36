#!/usr/bin/python3
"""Writes the XLSX books the table tests read into OUTDIR: sound ones with every kind of
cell, and hostile ones (unsafe names, links, lying sizes, document types, bad references,
parts nested 400,000 deep, damaged archives), with the hostile CSV files beside them (a line
one field wider than a table may be, by each delimiter). XML parts are written by hand with
the standard zipfile module; `zip -y` stores a real symbolic link; openpyxl saves the same
table as the CSV fixture the way a producer does."""
import os
import struct
import subprocess
import sys
import zipfile

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
STRICT = "http://purl.oclc.org/ooxml/spreadsheetml/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
WS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet"

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def esc(t):
    return t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def workbook_xml(sheets, ns=MAIN, date1904=False, head=""):
    pr = '<workbookPr date1904="1"/>' if date1904 else "<workbookPr/>"
    items = "".join('<sheet name="%s" sheetId="%d" r:id="%s"/>' % (esc(n), i + 1, rid)
                    for i, (n, rid) in enumerate(sheets))
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>%s'
            '<workbook xmlns="%s" xmlns:r="%s">%s<sheets>%s</sheets></workbook>' % (head, ns, REL, pr, items))


def rels_xml(rels):
    items = "".join('<Relationship Id="%s" Type="%s" Target="%s"/>' % (rid, WS, esc(t)) for rid, t in rels)
    return '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="%s">%s</Relationships>' % (PKG, items)


def sheet_xml(rows):
    return ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>'
            % (MAIN, rows))


def shared_xml(strings):
    items = "".join(s if s.startswith("<si>") else "<si><t>%s</t></si>" % esc(s) for s in strings)
    return '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (MAIN, len(strings), len(strings), items)


STYLES = ('<styleSheet xmlns="%s"><numFmts count="2"><numFmt numFmtId="164" formatCode="0.00&quot; шт&quot;"/>'
          '<numFmt numFmtId="165" formatCode="dd.mm.yyyy hh:mm"/></numFmts>'
          '<cellXfs count="5"><xf numFmtId="0"/><xf numFmtId="14"/><xf numFmtId="164"/><xf numFmtId="4"/>'
          '<xf numFmtId="165"/></cellXfs></styleSheet>' % MAIN)


def book(name, rows="", sheets=None, rels=None, shared=None, styles=STYLES, date1904=False,
         ns=MAIN, head="", extra=(), parts=None):
    sheets = sheets if sheets is not None else [("Лист1", "rId1")]
    rels = rels if rels is not None else [("rId1", "worksheets/sheet1.xml")]
    with zipfile.ZipFile(os.path.join(out, name), "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", "<Types/>")
        z.writestr("xl/workbook.xml", workbook_xml(sheets, ns, date1904, head))
        z.writestr("xl/_rels/workbook.xml.rels", rels_xml(rels))
        if parts is None:
            z.writestr("xl/worksheets/sheet1.xml", sheet_xml(rows))
        else:
            for part, text in parts:
                z.writestr(part, text)
        if shared is not None:
            z.writestr("xl/sharedStrings.xml", shared_xml(shared))
        if styles is not None:
            z.writestr("xl/styles.xml", styles)
        for entry, data in extra:
            if isinstance(entry, zipfile.ZipInfo):
                z.writestr(entry, data)
            else:
                z.writestr(entry, data)


# The CSV fixture's table: shared strings for texts, numbers as numbers.
SMALL = [["Артикул", "Наименование", "Цена", "Штрихкод"],
         ["A-1", 'Чай "Лесной"', "12,5", "4607001234567"],
         ["A-2", "Кофе", "300", "4607001234574"],
         ["A-3", "Сахар, песок", "55,90", "4607001234581"]]


def small_rows():
    strings, rows = [], []
    for r, row in enumerate(SMALL, 1):
        cells = []
        for c, value in enumerate(row):
            ref = "ABCD"[c] + str(r)
            if r > 1 and c == 3:
                cells.append('<c r="%s"><v>%s</v></c>' % (ref, value))
            else:
                strings.append(value)
                cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, len(strings) - 1))
        rows.append('<row r="%d">%s</row>' % (r, "".join(cells)))
    return "".join(rows), strings


rows, strings = small_rows()
book("small.xlsx", rows, shared=strings)

# Every kind of cell.
book("cells.xlsx",
     '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="inlineStr"><is><t>Встро</t><r><t>енный</t></r></is></c>'
     '<c r="C1" t="b"><v>1</v></c><c r="D1" t="b"><v>0</v></c><c r="E1" t="e"><v>#DIV/0!</v></c>'
     '<c r="F1"><f>1+1</f><v>2</v></c><c r="G1"><f>A1&amp;B1</f></c><c r="H1" t="str"><f>A1</f><v>текст</v></c>'
     '<c r="I1" s="1"><v>45292</v></c><c r="J1" s="2"><v>12.5</v></c><c r="K1" s="3"><v>1234567.891</v></c>'
     '<c r="L1" s="4"><v>45292.75</v></c><c r="M1" s="99"><v>0.1</v></c><c r="N1" t="d"><v>2024-01-01</v></c>'
     '<c r="O1"><v>12345678901234567890</v></c></row>'
     '<row><c><v>x</v></c><c><v>y</v></c><c t="inlineStr"><is><t>z</t></is></c></row>'
     '<row r="3"><c r="B3"><v>2</v></c><c r="D3"><v>4</v></c></row>'
     '<row r="6"><c r="XFD6"><v>last</v></c></row>'
     '<row r="7"/>',
     shared=["<si><r><t>Богатый </t></r><r><t>текст</t></r><rPh><t>фон</t></rPh></si>"])
book("date1904.xlsx", '<row r="1"><c r="A1" s="1"><v>0</v></c><c r="B1" s="1"><v>45292</v></c></row>',
     date1904=True)
book("no-styles.xlsx", '<row r="1"><c r="A1" s="1"><v>45292</v></c></row>', styles=None)
book("three-sheets.xlsx", sheets=[("Товары", "rId1"), ("Цены", "rId2"), ("Пустой", "rId3")],
     rels=[("rId1", "worksheets/sheet1.xml"), ("rId2", "/xl/worksheets/sheet2.xml"), ("rId3", "worksheets/sheet3.xml")],
     shared=strings,
     parts=[("xl/worksheets/sheet1.xml", sheet_xml(rows)),
            ("xl/worksheets/sheet2.xml", sheet_xml('<row r="2"><c r="A2" t="inlineStr"><is><t>Артикул</t></is></c>'
                                                    '<c r="B2" t="inlineStr"><is><t>Цена</t></is></c></row>'
                                                    '<row r="3"><c r="A3" t="inlineStr"><is><t>A-1</t></is></c>'
                                                    '<c r="B3" s="3"><v>1234.5</v></c></row>')),
            ("xl/worksheets/sheet3.xml", sheet_xml(""))])

# Bad references and types.
book("xfe.xlsx", '<row r="1"><c r="XFE1"><v>1</v></c></row>')
book("twice.xlsx", '<row r="1"><c r="A1"><v>1</v></c><c r="A1"><v>2</v></c></row>')
book("type-x.xlsx", '<row r="1"><c r="A1" t="x"><v>1</v></c></row>')
book("shared-out.xlsx", '<row r="1"><c r="A1" t="s"><v>5</v></c></row>', shared=["a"])
book("shared-nan.xlsx", '<row r="1"><c r="A1" t="s"><v>a</v></c></row>', shared=["a"])
book("row-zero.xlsx", '<row r="0"><c r="A1"><v>1</v></c></row>')
book("row-past.xlsx", '<row r="1048577"><c r="A1"><v>1</v></c></row>')
book("rows-same.xlsx", '<row r="2"><c r="A2"><v>h</v></c></row><row r="3"><c r="A3"><v>1</v></c></row>'
     '<row r="3"><c r="A3"><v>2</v></c></row>')
book("letters-overflow.xlsx", '<row r="1"><c r="ZZZZZZZZ1"><v>1</v></c></row>')
book("bad-numfmt.xlsx", '<row r="1"><c r="A1"><v>1</v></c></row>',
     styles='<styleSheet xmlns="%s"><numFmts><numFmt numFmtId="x" formatCode="0"/></numFmts></styleSheet>' % MAIN)
book("empty-sheet.xlsx", "")
book("cells-1000001.xlsx", "".join('<row r="%d">%s</row>' % (r, "<c><v>1</v></c>" * 16384) for r in range(1, 63)))
book("rectangle.xlsx", "".join('<row r="%d"><c r="XFD%d"><v>1</v></c></row>' % (r, r) for r in range(1, 64)))

# Prefixed names (some producers write x:), and a prefix nobody bound.
with zipfile.ZipFile(os.path.join(out, "prefixed.xlsx"), "w") as z:
    z.writestr("xl/workbook.xml", '<x:workbook xmlns:x="%s" xmlns:rel="%s"><x:sheets>'
               '<x:sheet name="Лист1" rel:id="rId1"/></x:sheets></x:workbook>' % (MAIN, REL))
    z.writestr("xl/_rels/workbook.xml.rels", rels_xml([("rId1", "worksheets/sheet1.xml")]))
    z.writestr("xl/worksheets/sheet1.xml", '<x:worksheet xmlns:x="%s"><x:sheetData><x:row r="1">'
               '<x:c r="A1" t="inlineStr"><x:is><x:t>a</x:t></x:is></x:c><c xmlns="%s" r="B1"><v>1</v></c>'
               '</x:row></x:sheetData></x:worksheet>' % (MAIN, MAIN))
book("unbound.xlsx", '<row r="1"><q:c r="A1"><v>1</v></q:c></row>')

# The book and its relationships.
book("strict.xlsx", ns=STRICT)
book("doctype.xlsx", head='<!DOCTYPE workbook [<!ENTITY a "ha"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">'
     '<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">'
     '<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">'
     '<!ENTITY g "&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;"><!ENTITY h "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;">'
     '<!ENTITY i "&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;">]>')
book("external.xlsx", head='<!DOCTYPE workbook [<!ENTITY x SYSTEM "file:///etc/passwd">]>')
with zipfile.ZipFile(os.path.join(out, "entity.xlsx"), "w") as z:  # a reference without a declaration
    z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="&x;" r:id="rId1"/></sheets></workbook>' % (MAIN, REL))
    z.writestr("xl/_rels/workbook.xml.rels", rels_xml([("rId1", "worksheets/sheet1.xml")]))
book("targets-same.xlsx", sheets=[("А", "rId1"), ("Б", "rId2")],
     rels=[("rId1", "/xl/worksheets/s.xml"), ("rId2", "worksheets/s.xml")], parts=[])
book("target-up-one.xlsx", rels=[("rId1", "../s.xml")])
book("target-up-two.xlsx", rels=[("rId1", "../../s.xml")])
book("target-colon.xlsx", rels=[("rId1", "http://example.com/s.xml")])
book("names-case.xlsx", sheets=[("Данные", "rId1"), ("ДАННЫЕ", "rId2")],
     rels=[("rId1", "worksheets/sheet1.xml"), ("rId2", "worksheets/sheet2.xml")])
book("name-blank.xlsx", sheets=[(" ", "rId1")])
book("no-relationship.xlsx", sheets=[("Лист1", "rId9")])
book("missing-part.xlsx", rels=[("rId1", "worksheets/sheet9.xml")])
book("duplicate-id.xlsx", rels=[("rId1", "worksheets/sheet1.xml"), ("rId1", "worksheets/sheet2.xml")])
with zipfile.ZipFile(os.path.join(out, "no-rels.xlsx"), "w") as z:
    z.writestr("xl/workbook.xml", workbook_xml([("Лист1", "rId1")]))

# Nested 400,000 deep, in each part the reader parses. The first is 4 KB and has nothing
# but its book part.
DEEP = 400000


def deep(inner, outer="a"):
    return "<%s>" % outer * DEEP + inner + "</%s>" % outer * DEEP


with zipfile.ZipFile(os.path.join(out, "deep-workbook.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org'
               '/package/2006/content-types"><Override PartName="/xl/workbook.xml" ContentType="application/'
               'vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>')
    z.writestr("xl/workbook.xml", '<workbook xmlns="%s">' % MAIN + deep("") + "</workbook>")
book("deep-shared-strings.xlsx", '<row r="1"><c r="A1" t="s"><v>0</v></c></row>',
     shared=["<si>" + deep("<t>a</t>", "r") + "</si>"])
book("deep-styles.xlsx", '<row r="1"><c r="A1"><v>1</v></c></row>',
     styles='<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, deep("", "numFmts")))
book("deep-inline-string.xlsx", '<row r="1"><c r="A1" t="inlineStr"><is>%s</is></c></row>' % deep("<t>a</t>", "r"))
book("deep-row.xlsx", '<row r="1">%s</row>' % deep('<c r="A1"><v>1</v></c>'))

# The archive itself.
with open(os.path.join(out, "not-zip.xlsx"), "wb") as f:
    f.write(b"Name;Price\nTea;12\n")
with zipfile.ZipFile(os.path.join(out, "entries-4097.xlsx"), "w") as z:
    for i in range(4097):
        z.writestr("e%d" % i, "")
book("entries-4096.xlsx", '<row r="1"><c r="A1"><v>1</v></c></row>',
     extra=[("pad/e%d" % i, "") for i in range(4096 - 6)])
for name, entry in [("dotdot", "../x"), ("backslash", "a\\b"), ("drive", "C:x"), ("leading", "/x"),
                    ("dot", "xl/./x")]:
    book("unsafe-%s.xlsx" % name, extra=[(zipfile.ZipInfo(entry), "x")])
link = zipfile.ZipInfo("xl/media/image1.png")
link.create_system = 0  # the link bits count whatever host the entry names
link.external_attr = (0o120777 << 16)
book("unsafe-link.xlsx", extra=[(link, "/etc/passwd")])
book("duplicate-entry.xlsx", extra=[("xl/workbook.xml", "<x/>")])
book("folder-entry.xlsx", '<row r="1"><c r="A1"><v>1</v></c></row>', extra=[("xl/media/", "")])
# A part that says what it is: 64 MiB + 1 declared, refused before it is inflated.
book("part-too-big.xlsx", extra=[("xl/media/big.bin", b"\0" * (64 * 1024 * 1024 + 1))])


def lie(path, entry, declared):
    """Rewrites the entry's uncompressed size in both headers."""
    data = bytearray(open(path, "rb").read())
    name = entry.encode()
    i = 0
    while True:
        i = data.find(b"PK\x03\x04", i)
        if i < 0:
            break
        n, m = struct.unpack_from("<HH", data, i + 26)
        if data[i + 30:i + 30 + n] == name:
            struct.pack_into("<I", data, i + 22, declared)
        i += 4
    i = 0
    while True:
        i = data.find(b"PK\x01\x02", i)
        if i < 0:
            break
        n = struct.unpack_from("<H", data, i + 28)[0]
        if data[i + 46:i + 46 + n] == name:
            struct.pack_into("<I", data, i + 24, declared)
        i += 4
    open(path, "wb").write(data)


big = sheet_xml('<row r="1"><c r="A1"><v>1</v></c></row>' + " " * (70 * 1024 * 1024))
book("lying.xlsx", parts=[("xl/worksheets/sheet1.xml", big)])
lie(os.path.join(out, "lying.xlsx"), "xl/worksheets/sheet1.xml", 1024)



def patch(path, entry, local_offset, central_offset, value):
    """Overwrites 4 bytes of the entry's local header and central directory record."""
    data = bytearray(open(path, "rb").read())
    name = entry.encode()
    for signature, name_at, offset in ((b"PK\x03\x04", 26, local_offset), (b"PK\x01\x02", 28, central_offset)):
        i = 0
        while offset is not None:
            i = data.find(signature, i)
            if i < 0:
                break
            n = struct.unpack_from("<H", data, i + name_at)[0]
            if data[i + name_at + (4 if signature == b"PK\x03\x04" else 18):][:n] == name:
                data[i + offset:i + offset + 4] = value
            i += 4
    open(path, "wb").write(data)


# Damaged archives that still open: a sheet whose checksum is wrong, and a sheet the
# directory places past the end of the file.
SHEET = "xl/worksheets/sheet1.xml"
book("crc.xlsx", '<row r="1"><c r="A1"><v>1</v></c></row>')
patch(os.path.join(out, "crc.xlsx"), SHEET, 14, 16, b"\xde\xad\xbe\xef")
book("bad-offset.xlsx", '<row r="1"><c r="A1"><v>1</v></c></row>')
patch(os.path.join(out, "bad-offset.xlsx"), SHEET, None, 42, struct.pack("<I", 1 << 20))

# CSV files with a line of 16,385 fields by each delimiter, then ordinary rows.
for name, d in (("semicolon", ";"), ("tab", "\t"), ("comma", ",")):
    with open(os.path.join(out, "wide-%s.csv" % name), "w", newline="") as f:
        f.write(d.join(["x"] * 16385) + "\n" + "".join("%d%s%d\n" % (r, d, r * 2) for r in range(20)))

# A real symbolic link stored by zip -y under a harmless name.
stage = os.path.join(out, "stage")
os.makedirs(os.path.join(stage, "xl", "_rels"), exist_ok=True)
os.makedirs(os.path.join(stage, "xl", "worksheets"), exist_ok=True)
open(os.path.join(stage, "xl", "workbook.xml"), "w").write(workbook_xml([("Лист1", "rId1")]))
open(os.path.join(stage, "xl", "_rels", "workbook.xml.rels"), "w").write(rels_xml([("rId1", "worksheets/sheet1.xml")]))
target = os.path.join(stage, "xl", "worksheets", "sheet1.xml")
if os.path.lexists(target):
    os.remove(target)
os.symlink("/etc/hostname", target)
zipped = os.path.join(out, "zip-y-link.xlsx")
if os.path.exists(zipped):
    os.remove(zipped)
subprocess.run(["zip", "-q", "-y", "-r", zipped, "xl"], cwd=stage, check=True)

# The same table saved by openpyxl (its formulas carry no cached values).
import openpyxl  # noqa: E402

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Товары"
for r, row in enumerate(SMALL, 1):
    for c, value in enumerate(row, 1):
        ws.cell(row=r, column=c, value=int(value) if (r > 1 and c == 4) else value)
second = wb.create_sheet("Второй")
second["A1"] = "Итог"
second["A2"] = "=1+1"
wb.save(os.path.join(out, "openpyxl.xlsx"))
