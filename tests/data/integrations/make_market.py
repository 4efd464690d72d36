#!/usr/bin/python3
"""Writes the marketplace stand-in's catalogue (catalogue.json) and its label files beside
this script: Ozon products, postings and supplies with boxes, Wildberries cards and
assembly orders, Yandex Market campaigns of two businesses with offers, cards, category
parameters and orders; package and box labels and delivery labels as PDFs, stickers as
PNGs, each carrying a GS1 DataMatrix marking code drawn by zint (pages laid out as SVG and
turned into PDF by rsvg-convert). Also wb-test-token, a Wildberries test token.

    /usr/bin/python3 tests/data/integrations/make_market.py

Run again after changing it; the files are checked in."""
import base64
import json
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
LABELS = os.path.join(HERE, "labels")


def gtin14(body):
    """Thirteen digits and their GS1 check digit."""
    total = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(body)))
    return body + str((10 - total % 10) % 10)


def code(gtin, serial, crypto):
    """A marking code in zint's GS1 form and as a scanner reads it (GS before 93)."""
    return "[01]%s[21]%s[93]%s" % (gtin, serial, crypto), "01%s21%s\x1d93%s" % (gtin, serial, crypto)


def datamatrix_png(data, scale=4):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "dm.png")
        subprocess.run(["zint", "-b", "71", "--gs1", "--square", "--scale", str(scale),
                        "--whitesp", "2", "--vwhitesp", "2", "-d", data, "-o", out], check=True, capture_output=True)
        with open(out, "rb") as f:
            return f.read()


def page_svg(width_mm, height_mm, lines, png):
    picture = base64.b64encode(png).decode()
    texts = "".join('<text x="4" y="%d" font-family="DejaVu Sans" font-size="4">%s</text>' % (8 + 6 * i, line)
                    for i, line in enumerate(lines))
    side = min(width_mm, height_mm) * 0.55
    return ('<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" '
            'width="%gmm" height="%gmm" viewBox="0 0 %g %g"><rect width="100%%" height="100%%" fill="white"/>%s'
            '<image x="%g" y="%g" width="%g" height="%g" xlink:href="data:image/png;base64,%s"/></svg>') % (
        width_mm, height_mm, width_mm, height_mm, texts, width_mm - side - 3, height_mm - side - 3, side, side,
        picture)


def pdf(name, pages):
    """A PDF of one page per (width, height, lines, code) in LABELS/name."""
    with tempfile.TemporaryDirectory() as tmp:
        files = []
        for i, (w, h, lines, data) in enumerate(pages):
            path = os.path.join(tmp, "%03d.svg" % i)
            with open(path, "w", encoding="utf-8") as f:
                f.write(page_svg(w, h, lines, datamatrix_png(data)))
            files.append(path)
        subprocess.run(["rsvg-convert", "-f", "pdf", "-o", os.path.join(LABELS, name), *files], check=True)
    return "labels/" + name


def sticker(name, width, height, lines, data):
    """A sticker picture of width × height mm at 8 dots per mm."""
    with tempfile.TemporaryDirectory() as tmp:
        svg = os.path.join(tmp, "s.svg")
        with open(svg, "w", encoding="utf-8") as f:
            f.write(page_svg(width, height, lines, datamatrix_png(data)))
        subprocess.run(["rsvg-convert", "-f", "png", "-w", str(width * 8), "-h", str(height * 8), "-o",
                        os.path.join(LABELS, name), svg], check=True)
    return "labels/" + name


def wb_token(payload):
    def part(value):
        return base64.urlsafe_b64encode(json.dumps(value, separators=(",", ":")).encode()).decode().rstrip("=")
    return part({"alg": "ES256", "kid": "20250101v1", "typ": "JWT"}) + "." + part(payload) + ".c2lnbmF0dXJl"


def ozon(codes):
    type_a, type_b = "17028922:91565", "17027949:92851"
    products = [
        {"id": 1001, "offer_id": "TEA-GREEN", "name": "Чай зелёный 100 г", "barcodes": ["4600000000017", "4600000000024",
                                                                                       "4600000000031"],
         "description_category_id": 17028922, "type_id": 91565,
         "attributes": [{"id": 85, "complex_id": 0, "values": [{"dictionary_value_id": 971, "value": "Лавка"}]},
                        {"id": 10096, "complex_id": 0, "values": [{"dictionary_value_id": 61576, "value": "зелёный"}]},
                        {"id": 9048, "complex_id": 0, "values": [{"value": "Китай"}, {"value": "Вьетнам"}]},
                        {"id": 4191, "complex_id": 0, "values": [{"value": ""}]}]},
        {"id": 1002, "offer_id": "MUG-WHITE", "name": "Кружка белая", "barcodes": ["4600000000048"],
         "description_category_id": 17027949, "type_id": 92851,
         "attributes": [{"id": 10097, "complex_id": 0, "values": [{"value": "белый"}]},
                        {"id": 8229, "complex_id": 0, "values": [{"value": "Кружка"}]}]},
        {"id": 1003, "offer_id": "MUG-BLACK", "name": "Кружка чёрная", "barcodes": ["4600000000055"],
         "description_category_id": 17027949, "type_id": 92851,
         "attributes": [{"id": 10096, "complex_id": 0, "values": [{"value": "чёрный"}]},
                        {"id": 10097, "complex_id": 0, "values": [{"value": "чёрный матовый"}]}]},
    ]
    names = {
        type_a: [{"id": 85, "name": "Бренд"}, {"id": 10096, "name": "Цвет товара"},
                 {"id": 9048, "name": "Страна-изготовитель"}, {"id": 4191, "name": "Аннотация"}],
        type_b: [{"id": 10096, "name": "Цвет товара"}, {"id": 10097, "name": "Цвет"}, {"id": 8229, "name": "Тип"}],
    }
    postings = [
        {"posting_number": "0001-1", "order_id": 1, "status": "awaiting_deliver", "shipment_date": "2026-01-15T10:00:00Z",
         "products": [{"name": "Чай зелёный 100 г", "quantity": 2, "offer_id": "TEA-GREEN", "sku": 1},
                      {"name": "Кружка белая", "quantity": 1, "offer_id": "MUG-WHITE", "sku": 2}]},
        {"posting_number": "0002-1", "order_id": 2, "status": "awaiting_deliver", "shipment_date": "2026-01-16T10:00:00Z",
         "products": [{"name": "Кружка чёрная", "quantity": 1, "offer_id": "MUG-BLACK", "sku": 3}]},
        {"posting_number": "0003-1", "order_id": 3, "status": "awaiting_deliver", "shipment_date": "16.01.2026",
         "products": [{"name": "Чай зелёный 100 г", "quantity": 1, "offer_id": "TEA-GREEN", "sku": 1},
                      {"name": "Чай зелёный 100 г", "quantity": 3, "offer_id": "TEA-GREEN", "sku": 1}]},
    ]
    labels = {}
    for i, posting in enumerate(postings):
        number = posting["posting_number"]
        labels[number] = pdf("ozon-%s.pdf" % number, [(75, 120, ["Ozon", number], codes[i][0])])
    orders = [
        {"order_id": 9001, "order_number": "2000012345", "state": "READY_TO_SUPPLY",
         "supplies": [{"supply_id": 123, "storage_warehouse": {"name": "Хоругвино"}},
                      {"supply_id": 124, "state": "DATA_FILLING", "storage_warehouse": {"name": ""}}]},
        {"order_id": 9002, "order_number": "2000012346", "state": "DATA_FILLING",
         "supplies": [{"supply_id": 125, "storage_warehouse": {"name": "Пушкино"}}]},
    ]
    box_labels = {
        "123": pdf("ozon-boxes-123.pdf", [(75, 120, ["Короб 111"], codes[3][0]), (75, 120, ["Короб 222"], codes[4][0])]),
        "125": pdf("ozon-boxes-125.pdf", [(75, 120, ["Короб 333"], codes[5][0])]),
    }
    return {
        "clientId": "123", "apiKey": "test-key",
        "roles": ["Product read-only", "Posting FBS read-only", "Description Category read-only"],
        "expiresAt": "2026-04-01T00:00:00Z", "company": "ООО «Лавка у дома»",
        "products": products, "attributeNames": names, "postings": postings, "labels": labels,
        "supplyOrders": orders, "cargoes": {"123": [111, 222], "124": [0], "125": [333]}, "boxLabels": box_labels,
    }


def wildberries(codes):
    test = wb_token({"ent": 1, "exp": 1893456000, "id": "0193-test", "sid": "seller-1", "t": True})
    work = wb_token({"ent": 1, "exp": 1893456000, "id": "0193-work", "sid": "seller-1"})
    with open(os.path.join(HERE, "wb-test-token"), "w") as f:
        f.write(test + "\n")
    cards = [
        {"nmID": 301, "vendorCode": "SHIRT-1", "title": "Футболка хлопковая", "brand": "Ситец",
         "characteristics": [{"id": 1, "name": "Цвет основной", "value": ["серый"]},
                             {"id": 2, "name": "Цвет", "value": ["белый", "синий"]},
                             {"id": 3, "name": "Состав", "value": ["хлопок"]},
                             {"id": 4, "name": "Плотность", "value": 180}],
         "sizes": [{"techSize": "M", "skus": ["2000000000015", "2000000000022"]}, {"techSize": "L", "skus": []}],
         "updatedAt": "2026-01-10T08:00:00.000001Z"},
        {"nmID": 302, "vendorCode": "CAP-1", "title": "Кепка", "brand": "",
         "characteristics": [{"id": 2, "name": "Цвет", "value": "чёрный"}],
         "sizes": [{"techSize": "0", "skus": ["2000000000039"]}],
         "updatedAt": "2026-01-10T08:00:01Z"},
    ]
    orders = [{"id": 11, "article": "SHIRT-1", "createdAt": "2026-01-12T09:00:00Z", "supplierStatus": "confirm"},
              {"id": 12, "article": "CAP-1", "createdAt": "2026-01-12T09:10:00Z", "supplierStatus": "complete"},
              {"id": 13, "article": "SHIRT-1", "createdAt": "2026-01-12T09:20:00Z", "supplierStatus": "new"}]
    stickers = {}
    for i, order in enumerate(orders):
        stickers[str(order["id"])] = {
            size: sticker("wb-%d-%s.png" % (order["id"], size), w, h, ["WB %d" % order["id"]], codes[6 + i][0])
            for size, (w, h) in (("58x40", (58, 40)), ("40x30", (40, 30)))}
    return {"tokens": [test, work], "testToken": test, "workToken": work, "sellerName": "ИП Петров",
            "cards": cards, "orders": orders, "stickers": stickers}


def yandex_market(codes):
    campaigns = [
        {"id": 2001, "domain": "shop-one.example", "placementType": "FBS", "apiAvailability": "AVAILABLE",
         "business": {"id": 701, "name": "ООО «Маркет один»"}},
        {"id": 2002, "domain": "shop-two.example", "placementType": "DBS", "apiAvailability": "DISABLED_BY_INACTIVITY",
         "business": {"id": 701, "name": "ООО «Маркет один»"}},
        {"id": 2003, "domain": "", "placementType": "FBY",
         "business": {"id": 702, "name": "ООО «Маркет два»"}},
        {"id": 2004, "domain": "orphan.example", "business": {"name": "без номера"}},
    ]
    offers = {
        "701": [
            {"offer": {"offerId": "YM-TEA", "name": "Чай чёрный", "vendor": "Лавка", "manufacturer": "ООО Чай",
                       "manufacturerCountries": ["Россия", "Индия"], "barcodes": ["4700000000016", "4700000000023"],
                       "params": [{"name": "Вкус", "value": "бергамот"}, {"name": "Вкус", "value": "лимон"}]},
             "mapping": {"marketCategoryId": 15714}},
            {"offer": {"offerId": "YM-CUP", "name": "Чашка", "vendor": "Фарфор", "barcodes": ["4700000000030"]},
             "mapping": {"marketCategoryId": 15715}},
            {"offer": {"offerId": "YM-SPOON", "name": "Ложка", "barcodes": [], "manufacturerCountries": []},
             "mapping": {"marketCategoryId": 15715}},
        ],
        "702": [
            {"offer": {"offerId": "YM-HONEY", "name": "Мёд", "vendor": "Пасека", "barcodes": ["4700000000047"]},
             "mapping": {"marketCategoryId": 15716}},
        ],
    }
    cards = {
        "701": [{"offerId": "YM-TEA", "mapping": {"marketCategoryId": 15714},
                 "parameterValues": [{"parameterId": 100, "value": "чёрный"}]},
                {"offerId": "YM-CUP", "mapping": {"marketCategoryId": 15715},
                 "parameterValues": [{"parameterId": 200, "valueId": 2001}, {"parameterId": 201, "value": "250",
                                                                            "unitId": 31},
                                     {"parameterId": 999, "value": "особое"}, {"parameterId": 999, "valueId": 5}]},
                {"offerId": "YM-SPOON", "mapping": {"marketCategoryId": 15715},
                 "parameterValues": [{"parameterId": 200, "valueId": 2002}, None]}],
        "702": [{"offerId": "YM-HONEY", "mapping": {"marketCategoryId": 15716},
                 "parameterValues": [{"parameterId": 300, "value": "липовый"}]}],
    }
    categories = {
        "15714": [{"id": 100, "name": "Вид чая"}],
        "15715": [{"id": 200, "name": "Материал", "values": [{"id": 2001, "value": "фарфор"}, {"id": 2002, "value": "сталь"}]},
                  {"id": 201, "name": "Объём", "unit": {"units": [{"id": 31, "name": "мл"}, {"id": 32, "name": "л"}]}}],
        "15716": [{"id": 300, "name": "Сорт"}],
    }
    orders = [
        {"id": 51, "campaignId": 2001, "status": "PROCESSING", "substatus": "READY_TO_SHIP", "fake": False,
         "items": [{"offerId": "YM-TEA", "offerName": "Чай чёрный", "count": 2}, {"offerId": "YM-CUP", "offerName": "Чашка", "count": 1}],
         "delivery": {"shipments": [{"shipmentDate": "20-01-2026"}]}},
        {"orderId": 52, "campaignId": 2001, "status": "PROCESSING", "substatus": "READY_TO_SHIP", "fake": True,
         "items": [{"offerId": "YM-TEA", "name": "Чай", "count": 1}], "delivery": {"shipments": []}},
        {"id": 53, "campaignId": 2003, "status": "PROCESSING", "substatus": "READY_TO_SHIP", "fake": "true",
         "items": [{"offerId": "YM-HONEY", "offerName": "Мёд", "count": 1}]},
        {"id": 54, "campaignId": 2001, "status": "PROCESSING", "substatus": "STARTED", "items": []},
    ]
    labels = {"2001/51": pdf("ym-2001-51.pdf", [(58, 40, ["2001/51"], codes[9][0])]),
              "2001/52": pdf("ym-2001-52.pdf", [(58, 40, ["2001/52"], codes[10][0])]),
              "2003/53": pdf("ym-2003-53.pdf", [(58, 40, ["2003/53"], codes[11][0])])}
    return {"apiKey": "ym-token", "scopes": ["OFFERS_AND_CARDS_MANAGEMENT_READ_ONLY", "INVENTORY_AND_ORDER_PROCESSING_READ_ONLY"],
            "campaigns": campaigns, "offers": offers,
            "placements": {"2001": ["YM-TEA", "YM-SPOON"], "2002": ["YM-CUP"], "2003": ["YM-HONEY"]},
            "cards": cards, "categories": categories, "orders": orders, "labels": labels}


def main():
    os.makedirs(LABELS, exist_ok=True)
    codes = [code(gtin14("046000000%04d" % (17 + i)), "5Ab%02dXy" % i, "dGV%d" % i) for i in range(12)]
    catalogue = {"ozon": ozon(codes), "wildberries": wildberries(codes), "yandex-market": yandex_market(codes),
                 "codes": {"ozon": [c[1] for c in codes[0:6]], "wildberries": [c[1] for c in codes[6:9]],
                           "yandex-market": [c[1] for c in codes[9:12]]}}
    with open(os.path.join(HERE, "catalogue.json"), "w", encoding="utf-8") as f:
        json.dump(catalogue, f, ensure_ascii=False, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
