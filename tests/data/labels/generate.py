#!/usr/bin/python3
"""Writes the label fixtures of this folder. Run from anywhere; needs ImageMagick's convert.

The files are ordinary label documents as a seller would make them: each one valid, small,
and covering one family of what a label holds, so that tests of reading, validation,
barcodes and rendering share them."""
import base64
import copy
import json
import os
import subprocess
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
NS = uuid.UUID("7d0a3a4e-1f52-4c8e-9a43-5b7e0c1d2f60")


def uid(name):
    return str(uuid.uuid5(NS, name))


def colour(r, g, b, a=1):
    return {"r": r, "g": g, "b": b, "a": a}


BLACK = colour(0, 0, 0)
WHITE = colour(1, 1, 1)


def element(file, index, kind, name, x, y, w, h, **extra):
    e = {
        "id": uid(f"{file}/element/{index}"),
        "kind": kind,
        "name": name,
        "xMM": x,
        "yMM": y,
        "widthMM": w,
        "heightMM": h,
        "rotation": 0,
        "fontSizePt": 10,
        "lineSpacing": 0,
        "lineWidthMM": 0.2,
        "foreground": BLACK,
        "fill": WHITE,
        "stroke": BLACK,
        "text": "",
        "fontFamily": "Inter",
        "fontName": "Inter-Regular",
        "barcodeValue": "",
        "horizontalAlignment": "left",
        "verticalAlignment": "top",
        "groupID": None,
        "locked": False,
        "hidden": False,
        "keepAspect": False,
        "bold": False,
        "italic": False,
        "underline": False,
        "strikethrough": False,
        "wraps": True,
        "kerningPt": 0,
        "fillEnabled": False,
        "strokeEnabled": True,
        "strokeStyle": "solid",
        "lineCap": "butt",
        "lineJoin": "miter",
        "cornerRadiiLinked": True,
        "cornerTopLeftMM": 0,
        "cornerTopRightMM": 0,
        "cornerBottomRightMM": 0,
        "cornerBottomLeftMM": 0,
        "barcodeTextColor": None,
        "showHumanReadable": True,
        "barcodeCaptionFontAuto": True,
        "barcodeUseCustomSize": False,
        "barcodeBarWidthMM": 0.33,
        "barcodeBarHeightMM": 10,
        "barcodeFitMM": 0,
        "barcodeSpacing": 0,
        "barcodeBottomOffsetMM": 0,
        "imageBase64": "",
        "imageMime": "",
    }
    e.update(extra)
    return e


def document(file, title, width, height, elements, **extra):
    d = {
        "format": "zid.eruvezadude.document",
        "version": 1,
        "id": uid(f"{file}/document"),
        "title": title,
        "createdAt": "2025-03-14T08:30:00Z",
        "modifiedAt": "2025-03-14T09:12:47Z",
        "daduz": {
            "name": f"{width} × {height} мм",
            "widthMM": width,
            "heightMM": height,
            "columns": 1,
            "rows": 1,
            "marginTopMM": 0,
            "marginLeftMM": 0,
            "marginRightMM": 0,
            "marginBottomMM": 0,
            "horizontalGapMM": 0,
            "verticalGapMM": 0,
            "cornerRadiusMM": 1.5,
            "shape": "roundedRectangle",
        },
        "elements": elements,
        "gridMM": 1,
        "guidesVisible": True,
        "guidesLocked": False,
        "mirrorsOutput": False,
        "invertsOutput": False,
        "guideColor": colour(0.18, 0.48, 0.95),
        "backgroundColor": WHITE,
        "backgroundImageBase64": None,
        "previewPNGBase64": None,
        "guides": [],
        "dataColumnBindings": [],
    }
    for key, value in extra.items():
        if isinstance(value, dict) and isinstance(d.get(key), dict):
            d[key].update(value)
        else:
            d[key] = value
    return d


def write(file, doc):
    os.makedirs(os.path.dirname(os.path.join(HERE, file)), exist_ok=True)
    with open(os.path.join(HERE, file), "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, indent=2)
        f.write("\n")


def image(args):
    # No time stamps, so that running this again writes the same files.
    args = [*args[:-1], "-define", "png:exclude-chunks=date,time", args[-1]]
    return base64.b64encode(subprocess.run(["/usr/bin/convert", *args], check=True,
                                           capture_output=True).stdout).decode()


def fixture(name):
    """A picture from the image fixtures (ImageMagick 6 writes no animated PNG)."""
    with open(os.path.join(HERE, "..", "images", name), "rb") as f:
        return base64.b64encode(f.read()).decode()


def barcodes(file, title, samples, matrix=False):
    elements = []
    y = 2
    for i, (kind, value) in enumerate(samples):
        w, h = (16, 16) if matrix else (50, 14)
        elements.append(element(file, i, kind, kind, 3, y, w, h, barcodeValue=value,
                                fontSizePt=7))
        y += h + 3
    write(file, document(file, title, 58, y + 1, elements))


def main():
    # Text: alignments, styles, wrapping, rotation, frames that grow and shrink.
    f = "text.qx"
    write(f, document(f, "Молоко 3,2 %", 58, 40, [
        element(f, 0, "text", "Наименование", 2, 2, 54, 8, text="Молоко «Домик» 3,2 %",
                fontSizePt=12, bold=True, horizontalAlignment="center"),
        element(f, 1, "text", "Состав", 2, 11, 54, 12,
                text="Состав: молоко нормализованное.\nХранить при +2…+6 °C.", fontSizePt=7,
                lineSpacing=1.5, kerningPt=0.2, wraps=True),
        element(f, 2, "text", "Цена", 30, 26, 26, 10, text="89,90 ₽", fontSizePt=16,
                horizontalAlignment="right", verticalAlignment="bottom", italic=True,
                underline=True),
        element(f, 3, "text", "Сбоку", 1, 26, 20, 5, text="ГОСТ 31450-2013", fontSizePt=6,
                rotation=-90, frameAuto=True, foreground=colour(0.2, 0.2, 0.2)),
        element(f, 4, "text", "Мелко", 2, 34, 26, 4, text="Изготовитель: ООО «Ферма»",
                fontSizePt=9, shrinkToFit=True, frameAuto=False, strikethrough=False),
    ]))

    # Shapes and the label fill, with a guide and every stroke style.
    f = "shapes.qx"
    write(f, document(f, "Фигуры", 60, 40, [
        element(f, 0, "rectangle", "Рамка", 1, 1, 58, 38, lineWidthMM=0.4,
                cornerTopLeftMM=2, cornerTopRightMM=2, cornerBottomRightMM=2,
                cornerBottomLeftMM=2),
        element(f, 1, "line", "Линия", 4, 20, 52, 0, lineWidthMM=0.3, strokeStyle="dashed",
                lineCap="round"),
        element(f, 2, "oval", "Круг", 6, 4, 12, 12, fill=colour(1, 0.8, 0), fillEnabled=True,
                strokeStyle="dotted", lineJoin="round"),
        element(f, 3, "rectangle", "Плашка", 30, 24, 24, 10, fill=colour(0.9, 0.1, 0.1),
                fillEnabled=True, strokeEnabled=False, cornerRadiiLinked=False,
                cornerTopLeftMM=3, lineJoin="bevel", lineCap="square"),
        element(f, 4, "line", "Вертикаль", 28, 22, 0, 14, rotation=15),
        # The label fill stands last on purpose: it is drawn beneath everything anyway.
        element(f, 5, "daduzFill", "Фон этикетки", 0, 0, 60, 40, fill=colour(0.96, 0.96, 0.9),
                fillEnabled=True),
    ], guides=[{"id": uid(f"{f}/guide/0"), "orientation": "horizontal", "positionMM": 20}]))

    # Pictures: a PNG with transparency, a JPEG, and a background picture.
    png = image(["-size", "48x24", "gradient:#ff000080-#0000ffff", "-depth", "8", "-define",
                 "png:color-type=6", "png:-"])
    jpeg = image(["-size", "40x30", "gradient:white-black", "-quality", "85", "jpeg:-"])
    background = image(["-size", "58x40", "xc:#f4f0e8", "png:-"])
    f = "image.qx"
    write(f, document(f, "Картинки", 58, 40, [
        element(f, 0, "image", "Логотип", 2, 2, 24, 12, imageBase64=png, imageMime="image/png",
                keepAspect=True),
        element(f, 1, "image", "Фото", 30, 2, 24, 18, imageBase64=jpeg,
                imageMime="image/jpeg", rotation=10),
    ], backgroundImageBase64=background))

    # Variables of every kind, each used once, and a data binding.
    f = "variables.qx"
    ids = {k: uid(f"{f}/variable/{k}") for k in
           ["date", "time", "best", "counter", "column", "honest"]}
    variables = [
        {"id": ids["date"], "name": "Дата", "kind": "printDate", "format": "dd.MM.yyyy"},
        {"id": ids["time"], "name": "Время", "kind": "printTime", "format": "HH:mm"},
        {"id": ids["best"], "name": "Годен до", "kind": "bestBefore", "format": "d MMMM yyyy",
         "offsetAmount": 10, "offsetUnit": "days"},
        {"id": ids["counter"], "name": "Номер", "kind": "counter", "start": 1, "step": 1,
         "digits": 6},
        {"id": ids["column"], "name": "Артикул", "kind": "column", "column": "Артикул",
         "sample": "ART-001"},
        {"id": ids["honest"], "name": "Код маркировки", "kind": "honestSign",
         "gtin": "04600000000008", "remark": False, "requiredMatrix": True},
    ]
    texts = element(f, 0, "text", "Даты", 2, 2, 54, 10,
                    text="Изготовлено {Дата} в {Время}\nГоден до {Годен до}", fontSizePt=7)
    number = element(f, 1, "text", "Номер", 2, 13, 30, 5, text="№ {Номер}", fontSizePt=8)
    article = element(f, 2, "code128", "Артикул", 2, 19, 34, 12, barcodeValue="{Артикул}")
    code = element(f, 3, "gs1DataMatrix", "Код маркировки", 40, 19, 16, 16,
                   barcodeValue="{Код маркировки}")
    write(f, document(f, "Переменные", 58, 40, [texts, number, article, code],
                      variables=variables,
                      dataColumnBindings=[{"tableID": uid(f"{f}/table"),
                                           "elementID": article["id"],
                                           "columnName": "Артикул"}]))

    # One GS1 DataMatrix that prints a marking code of the product, nothing else.
    f = "honest-sign.qx"
    honest = {"id": uid(f"{f}/variable/honest"), "name": "Код маркировки", "kind": "honestSign",
              "gtin": "04600000000008", "remark": False, "requiredMatrix": True}
    write(f, document(f, "Честный знак", 30, 30, [
        element(f, 0, "gs1DataMatrix", "Код маркировки", 5, 5, 20, 20,
                barcodeValue="{Код маркировки}")], variables=[honest]))

    # A narrow tape label for long printer runs: a marking code and the label's number.
    f = "honest-counter.qx"
    ids = {k: uid(f"{f}/variable/{k}") for k in ["counter", "honest"]}
    variables = [
        {"id": ids["counter"], "name": "Номер", "kind": "counter", "start": 1, "step": 1,
         "digits": 6},
        {"id": ids["honest"], "name": "Код маркировки", "kind": "honestSign",
         "gtin": "04600000000008", "remark": False, "requiredMatrix": True},
    ]
    write(f, document(f, "Код и номер", 45, 16, [
        element(f, 0, "gs1DataMatrix", "Код маркировки", 1, 1, 14, 14,
                barcodeValue="{Код маркировки}"),
        element(f, 1, "text", "Номер", 17, 5, 26, 6, text="№ {Номер}", fontSizePt=9)],
        variables=variables))

    # A counter shown twice: as a Code 128 symbol and as a text, on cream paper the display
    # tests find on the screen.
    f = "counter-barcode.qx"
    counter = {"id": uid(f"{f}/variable/counter"), "name": "Номер", "kind": "counter",
               "start": 1, "step": 1, "digits": 6}
    write(f, document(f, "Номер штрихкодом", 58, 40, [
        element(f, 0, "code128", "Номер", 4, 3, 50, 22, barcodeValue="{Номер}"),
        element(f, 1, "text", "Номер текстом", 4, 29, 50, 7, text="№ {Номер}", fontSizePt=10)],
        variables=[counter], backgroundColor=colour(1, 0.97, 0.88)))

    # A label filled from a table row: the name and the article of tables/small.csv.
    f = "table-article.qx"
    ids = {k: uid(f"{f}/variable/{k}") for k in ["name", "article"]}
    variables = [
        {"id": ids["name"], "name": "Наименование", "kind": "column", "column": "Наименование",
         "sample": "Товар"},
        {"id": ids["article"], "name": "Артикул", "kind": "column", "column": "Артикул",
         "sample": "ART-001"},
    ]
    name = element(f, 0, "text", "Наименование", 3, 3, 52, 8, text="{Наименование}",
                   fontSizePt=12)
    article = element(f, 1, "code128", "Артикул", 3, 14, 52, 20, barcodeValue="{Артикул}")
    write(f, document(f, "Товар из таблицы", 58, 40, [name, article], variables=variables,
                      dataColumnBindings=[{"tableID": uid(f"{f}/table"),
                                           "elementID": article["id"],
                                           "columnName": "Артикул"}]))

    # A label filled from tables/small.csv on the canvas: its barcode, its name in a frame
    # that follows the text, and the name again in a fixed frame that holds "Кофе" only.
    f = "row-barcode.qx"
    ids = {k: uid(f"{f}/variable/{k}") for k in ["name", "barcode"]}
    variables = [
        {"id": ids["name"], "name": "Наименование", "kind": "column", "column": "Наименование",
         "sample": "Товар"},
        {"id": ids["barcode"], "name": "Штрихкод", "kind": "column", "column": "Штрихкод",
         "sample": "1111111111111"},
    ]
    write(f, document(f, "Штрихкод из таблицы", 58, 40, [
        element(f, 0, "code128", "Штрихкод", 4, 3, 50, 20, barcodeValue="{Штрихкод}",
                barcodeBarWidthMM=0.5, barcodeBarHeightMM=14),
        element(f, 1, "text", "Наименование", 4, 26, 50, 5, text="{Наименование}",
                frameAuto=True),
        element(f, 2, "text", "Коротко", 4, 33, 11, 5, text="{Наименование}", frameAuto=False,
                shrinkToFit=False, wraps=False)],
        variables=variables))

    # A label whose table has notes (tables/notes.csv): the name with words around it, the
    # barcode and a marking code from columns.
    f = "notes.qx"
    ids = {k: uid(f"{f}/variable/{k}") for k in ["name", "barcode", "code"]}
    variables = [
        {"id": ids["name"], "name": "Наименование", "kind": "column", "column": "Наименование",
         "sample": "Товар"},
        {"id": ids["barcode"], "name": "Штрихкод", "kind": "column", "column": "Штрихкод",
         "sample": "4607001234562"},
        {"id": ids["code"], "name": "Код", "kind": "column", "column": "Код", "sample": "код"},
    ]
    write(f, document(f, "Товар с кодом", 58, 40, [
        element(f, 0, "text", "Наименование", 3, 3, 52, 6, text="Товар: {Наименование}"),
        element(f, 1, "code128", "Штрихкод", 3, 11, 34, 18, barcodeValue="{Штрихкод}"),
        element(f, 2, "dataMatrix", "Код", 39, 11, 16, 16, barcodeValue="{Код}")],
        variables=variables))

    # A sheet of labels: several across and down, round labels, a preferred printer.
    f = "sheet-circles.qx"
    write(f, document(f, "Круглые наклейки", 30, 30, [
        element(f, 0, "text", "Надпись", 5, 12, 20, 6, text="Пробник",
                horizontalAlignment="center", verticalAlignment="middle"),
    ], daduz={"name": "A4, 6 × 9", "columns": 6, "rows": 9, "marginTopMM": 8.5,
              "marginLeftMM": 9, "marginRightMM": 9, "marginBottomMM": 8.5,
              "horizontalGapMM": 2.4, "verticalGapMM": 1.25, "cornerRadiusMM": 0,
              "shape": "circle"},
        preferredPrinter="Office A4", mirrorsOutput=False, invertsOutput=False))

    barcodes("barcodes-retail.qx", "Розничные коды", [
        ("ean13", "5901234123457"), ("ean8", "12345670"), ("upca", "123456789012"),
        ("upce", "01234565"), ("isbn", "978-0-306-40615-7"), ("issn", "0317-8471")])
    barcodes("barcodes-linear.qx", "Линейные коды", [
        ("code128", "123456"), ("code128A", "ABC123"), ("code128B", "Abc123"),
        ("code128C", "123456"), ("code39", "ABC123"), ("code93", "ABC123"),
        ("interleaved2of5", "123456"), ("msi", "123456"), ("codabar", "A123456A"),
        ("pharmacode", "12345"), ("pzn8", "1234567"), ("opc", "123456")])
    barcodes("barcodes-gs1.qx", "Коды GS1", [
        ("gs1128", "(01)09501101530003"), ("sscc18", "12345678901234567"),
        ("gtin14", "12345678901231"), ("dbarOmni", "0950110153000"),
        ("dbarLimited", "0950110153000"), ("dbarExpanded", "(01)09501101530003(10)AB12")])
    barcodes("barcodes-matrix.qx", "Двумерные коды", [
        ("qr", "Daduz Dorvane"), ("qrMicro", "12345"), ("dataMatrix", "Daduz Dorvane"),
        ("gs1DataMatrix", "(01)04600000000008(21)ABC123(93)Ab1c"),
        ("pdf417", "Daduz Dorvane"), ("aztec", "Daduz Dorvane")], matrix=True)
    barcodes("barcodes-postal.qx", "Почтовые коды", [
        ("postnet", "12345"), ("planet", "12345678901"), ("fimA", "A"), ("fimB", "B"),
        ("fimC", "C"), ("japanPost", "1234567AB123"),
        ("intelligentMail", "01234567094987654321")])


    # Refused documents: each would pass the document rules but not the picture gate.
    picture = lambda data, mime: element("refused", 0, "image", "Картинка", 2, 2, 20, 10,
                                         imageBase64=data, imageMime=mime)
    write("refused/image-png-declared-jpeg.qx",
          document("refused/1", "PNG как JPEG", 58, 40, [picture(png, "image/jpeg")]))
    write("refused/image-upper-case-mime.qx",
          document("refused/2", "Тип заглавными", 58, 40, [picture(png, "IMAGE/PNG")]))
    write("refused/image-too-wide.qx",
          document("refused/3", "Шире 4096", 58, 40,
                   [picture(image(["-size", "4097x1", "xc:black", "png:-"]), "image/png")]))
    write("refused/image-animated.qx",
          document("refused/4", "Анимация", 58, 40, [picture(fixture("anim-2frames.png"), "image/png")]))
    write("refused/background-gif.qx",
          document("refused/5", "Фон GIF", 58, 40, [],
                   backgroundImageBase64=image(["-size", "8x8", "xc:red", "gif:-"])))
    write("refused/background-too-many-pixels.qx",
          document("refused/6", "Фон больше 4 Мп", 58, 40, [],
                   backgroundImageBase64=image(["-size", "4096x1025", "xc:white", "png:-"])))
    write("refused/background-empty.qx",
          document("refused/7", "Пустой фон", 58, 40, [], backgroundImageBase64=""))


if __name__ == "__main__":
    main()
