// The program's connections to outside services from the command line: statuses, load
// choices and keys of connections in this data root, requests through the services' one
// HTTPS client, and label parts packed into one ZIP file. It never prints a key's value.
//
//   daduz-integrations statuses
//   daduz-integrations status set KEY --shop S [--inn I] [--expires T] [--test]
//   daduz-integrations status remove KEY
//   daduz-integrations loads KEY [--products on|off] [--shipments on|off]
//   daduz-integrations keys save KEY field=value…
//   daduz-integrations keys fields KEY          the names of the stored fields only
//   daduz-integrations keys forget KEY
//   daduz-integrations http GET|POST URL --service TITLE [--body FILE]
//   daduz-integrations download URL --service TITLE
//   daduz-integrations bundle --ext pdf|png OUT PART…
//   daduz-integrations check KEY                the account behind the stored keys
//   daduz-integrations products KEY             one line per product (the load's note on
//                                               standard error)
//   daduz-integrations goods KEY [--choose default|all] [--store]
//                                               the products as label data ("product",
//                                               article, size, title, barcodes), the fields
//                                               offered ("field") and the chosen ones
//                                               ("chosen"); --store stores them as the
//                                               connection's goods data set, replacing it
//   daduz-integrations shipments KEY
//   daduz-integrations items KEY KIND           items of a further kind (Ozon's "boxes")
//   daduz-integrations labels KEY --ids A,B [--size S] [--kind K] --out FILE | --print Q
//                                               ids separated by commas, or by spaces
//                                               when an id holds a comma; --print prints
//                                               them on queue Q's label printer
//   daduz-integrations print-file FILE --queue Q [--profile P.json] [--title T]
//   daduz-integrations save-file FILE --out TARGET [--title T]
//                                               see LabelFileCommands.cpp
//   daduz-integrations certificates             the signing certificates of the user
//   daduz-integrations sign --attached|--detached FILE --thumbprint T
//                                               the signature in Base64
//   daduz-integrations order KEY --gtin G --quantity N [--group lp] [--release PRODUCTION]
//                          [--every S]          orders marking codes and follows the order
//                                               (a poll every S seconds, 2 by default) until
//                                               its codes are in the store, or 60 polls
//   daduz-integrations order-update KEY ID      asks the station about one order once
//   daduz-integrations orders KEY               the journal's orders of the connection
// Global options: --settings FILE (the hosts file to use instead of the program's, for
// the services' requests too), --trust PEM (trust anchors for http and download).
// Texts the services send are printed as plain text: control and direction characters
// become U+FFFD, so a name cannot move the terminal's cursor or turn its line around.
//
// Exit status: 0 done, 1 refused (the message on standard output for requests, on
// standard error otherwise), 2 a command line that makes no sense.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OutputFile.h"
#include "ProgramOpen.h"
#include "StandardOutput.h"
#include "core/culture/R.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"
#include "core/base/Task.h"
#include "core/base/TextForms.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"
#include "LabelFileCommands.h"
#include "integrations/base/IntegrationDaduzBundle.h"
#include "integrations/base/IntegrationDaduzParts.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationLoads.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/goods/GoodsLoad.h"
#include "integrations/goods/GoodsStore.h"
#include "integrations/goods/ShopGoods.h"
#include "integrations/goods/ShopMarkets.h"
#include "integrations/markets/MarketClock.h"
#include "integrations/registry/Integrations.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataLibrary.h"
#include "marking/CryptoProSigner.h"
#include "marking/HonestOrderStation.h"
#include "marking/HonestSignConnector.h"
#include "core/storage/PrivateStorage.h"

using namespace daduz;

namespace {

constexpr size_t kMaxBody = 1 << 20;

void Out(const std::string& line) { std::printf("%s\n", line.c_str()); }
void Err(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// A service's text on one line of output: controls, line breaks and the characters that
// turn the direction shown as U+FFFD.
std::string Plain(const std::string& text) {
    return TextForms::PlainLine(TextForms::ReplaceAll(text, "\n", " — "), std::string::npos);
}

struct Usage {
    std::string why;
};

struct Args {
    std::vector<std::string> plain;
    std::map<std::string, std::string> options;
    bool test = false;
    bool store = false;

    std::optional<std::string> Option(const std::string& name) const {
        const auto it = options.find(name);
        return it == options.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
};

Args Split(int argc, char** argv) {
    Args args;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--test") {
            args.test = true;
        } else if (a == "--store") {
            args.store = true;
        } else if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                throw Usage{"no value after " + a};
            }
            args.options[a.substr(2)] = argv[++i];
        } else {
            args.plain.push_back(a);
        }
    }
    return args;
}

std::string Key(const Args& args, size_t index) {
    if (args.plain.size() <= index) {
        throw Usage{"no connection key"};
    }
    const std::string& key = args.plain[index];
    if (!IntegrationStatusStore::Known(key)) {
        throw Usage{"not a connection key: " + key};
    }
    return key;
}

std::string Moment(const std::optional<DateTimeOffset>& moment) { return moment ? moment->Text() : "-"; }

int Statuses() {
    const auto statuses = IntegrationStatusStore::Default().Read();
    if (statuses.empty()) {
        Out("подключений нет");
    }
    for (const auto& [key, s] : statuses) {
        Out(key + ": магазин «" + s.Shop + "», ИНН " + (s.Inn.empty() ? "-" : s.Inn) + ", ключ до " +
            Moment(s.ExpiresAt) + (s.Test ? ", тестовый" : "") + ", проверено " + s.CheckedAt.Text());
    }
    return 0;
}

int Status(const Args& args) {
    if (args.plain.size() < 2) {
        throw Usage{"status set|remove KEY"};
    }
    const std::string key = Key(args, 2);
    const IntegrationStatusStore store = IntegrationStatusStore::Default();
    if (args.plain[1] == "remove") {
        store.Write(key, std::nullopt);
        Out(key + ": удалено");
        return 0;
    }
    if (args.plain[1] != "set" || !args.Option("shop")) {
        throw Usage{"status set KEY --shop S [--inn I] [--expires T] [--test]"};
    }
    IntegrationStatus status;
    status.Shop = *args.Option("shop");
    status.Inn = args.Option("inn").value_or("");
    status.Test = args.test;
    status.CheckedAt = DateTimeOffset::Now();
    if (const auto expires = args.Option("expires")) {
        status.ExpiresAt = DateTimeOffset::Parse(*expires);
        if (!status.ExpiresAt) {
            throw Usage{"not a date and time: " + *expires};
        }
    }
    store.Write(key, status);
    Out(key + ": сохранено");
    return 0;
}

bool Switch(const std::string& value) {
    if (value != "on" && value != "off") {
        throw Usage{"on or off, not " + value};
    }
    return value == "on";
}

int Loads(const Args& args) {
    const std::string key = Key(args, 1);
    IntegrationLoad load = IntegrationLoads::Read(key);
    const auto products = args.Option("products");
    const auto shipments = args.Option("shipments");
    if (products || shipments) {
        load.Products = products ? Switch(*products) : load.Products;
        load.Shipments = shipments ? Switch(*shipments) : load.Shipments;
        IntegrationLoads::Write(key, load);
        load = IntegrationLoads::Read(key);
    }
    Out(key + ": товары " + (load.Products ? "да" : "нет") + ", отправления " + (load.Shipments ? "да" : "нет"));
    return 0;
}

int Keys(const Args& args) {
    if (args.plain.size() < 2) {
        throw Usage{"keys save|fields|forget KEY"};
    }
    const std::string& action = args.plain[1];
    const std::string key = Key(args, 2);
    if (action == "save") {
        std::map<std::string, std::string> values;
        for (size_t i = 3; i < args.plain.size(); ++i) {
            const size_t equals = args.plain[i].find('=');
            if (equals == std::string::npos || equals == 0) {
                throw Usage{"field=value, not a field without a value"};
            }
            values[args.plain[i].substr(0, equals)] = args.plain[i].substr(equals + 1);
        }
        IntegrationSecrets::SaveNow(key, IntegrationKeys(values));
        Out(key + ": сохранено полей: " + std::to_string(values.size()));
        return 0;
    }
    if (action == "fields") {
        const std::optional<IntegrationKeys> keys = IntegrationSecrets::LoadNow(key);
        if (!keys) {
            Err(key + ": ключей нет");
            return 1;
        }
        std::string names;
        for (const auto& [field, value] : keys->Values()) {
            names += (names.empty() ? "" : " ") + field;
        }
        Out(names);
        return 0;
    }
    if (action == "forget") {
        IntegrationSecrets::DeleteNow(key);
        Out(key + ": ключи забыты");
        return 0;
    }
    throw Usage{"keys save|fields|forget KEY"};
}

void UseNetwork(const Args& args) {
    IntegrationNetwork network;
    if (const auto settings = args.Option("settings")) {
        const IntegrationHosts hosts = IntegrationHosts::Read(*settings);
        IntegrationHosts::Use(hosts);
        network.caFile = hosts.Trust;
    } else {
        network.caFile = IntegrationHosts::Current().Trust;
    }
    if (const auto trust = args.Option("trust")) {
        network.caFile = *trust;
    }
    IntegrationHttp::UseNetwork(network);
}

void Answer(const std::string& bytes) {
    Out(std::to_string(bytes.size()) + " байт, SHA-256 " + Sha256::Hex(bytes));
}

int Http(const Args& args) {
    if (args.plain.size() != 3 || !args.Option("service")) {
        throw Usage{"http GET|POST URL --service TITLE [--body FILE]"};
    }
    const std::string& method = args.plain[1];
    if (method != "GET" && method != "POST") {
        throw Usage{"GET or POST, not " + method};
    }
    std::optional<JsonValue> body;
    if (const auto file = args.Option("body")) {
        body = JsonReader::Parse(FileBytes::ReadAll(*file, kMaxBody));
    }
    UseNetwork(args);
    try {
        const std::string address = IntegrationHttp::Address(args.plain[2]);
        Answer(IntegrationHttp::SendWithin(method, address, *args.Option("service"), {}, body, {}));
        return 0;
    } catch (const IntegrationProblem& e) {
        Out(Plain(e.what()));
        return 1;
    }
}

int Download(const Args& args) {
    if (args.plain.size() != 2 || !args.Option("service")) {
        throw Usage{"download URL --service TITLE"};
    }
    UseNetwork(args);
    try {
        Answer(IntegrationHttp::DownloadWithin(args.plain[1], *args.Option("service"), {}));
        return 0;
    } catch (const IntegrationProblem& e) {
        Out(Plain(e.what()));
        return 1;
    }
}

// OUT written by `write`: beside it first, moved into place once whole, never through a
// link; its full path.
std::string WriteStaged(const std::string& chosenPath, const std::function<void(BundleOutput&)>& write) {
    const std::string chosen = std::filesystem::absolute(chosenPath).string();
    // A link, a folder, a FIFO or a device at the name is refused before anything is
    // written, as every tool's output is (a FIFO was replaced by the archive).
    examples::CheckOutput(chosen);
    const std::string out = Paths::ValidateSelected(chosen, true);
    const std::string folder = SafeFiles::Parent(out);
    const std::string staging = ".bundle-" + Guid::New().Hex() + ".tmp";
    const UniqueFd dir = SafeFiles::OpenFolder(folder);
    const std::string stagingPath = SafeFiles::Join(folder, staging);
    try {
        UniqueFd file = SafeFiles::OpenAt(dir.Get(), staging, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644,
                                          stagingPath);
        FileBundleOutput output(file.Get());
        write(output);
        SafeFiles::Sync(file.Get(), stagingPath);
        file.Close(stagingPath);
        Paths::NoLinks(out);
        Paths::Replace(stagingPath, out);
    } catch (...) {
        ::unlinkat(dir.Get(), staging.c_str(), 0);
        throw;
    }
    return out;
}

// The parts packed into OUT.
int Bundle(const Args& args) {
    const auto extension = args.Option("ext");
    if (!extension || (*extension != "pdf" && *extension != "png") || args.plain.size() < 3) {
        throw Usage{"bundle --ext pdf|png OUT PART…"};
    }
    std::vector<std::string> paths(args.plain.begin() + 2, args.plain.end());
    // A part named as OUT (a slip of the first name) would be replaced by the bundle of the
    // others and lost.
    for (const std::string& path : paths) {
        std::error_code same;
        if (std::filesystem::equivalent(args.plain[1], path, same))
            throw InvalidDataError("Архив не может заменить свою часть: " + path);
    }
    const DiskDaduzParts parts(paths);
    const std::string out = WriteStaged(args.plain[1], [&](BundleOutput& output) {
        IntegrationDaduzBundle::WriteZip(output, parts, *extension, {}, false, 0);
    });
    Out(out + ": частей " + std::to_string(paths.size()) + ", " +
        std::to_string(std::filesystem::file_size(out)) + " байт");
    return 0;
}


std::string Fields(const std::vector<std::string>& fields) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        line += (i ? "\t" : "") + Plain(fields[i]);
    }
    return line;
}

template <class T>
T Await(Task<T> task) {
    WorkQueue queue;
    return RunToEnd(queue, std::move(task));
}

struct Connection {
    std::shared_ptr<IntegrationConnector> connector;
    IntegrationKeys keys;
};

// The connector of KEY with its stored keys and the shop its status names.
std::optional<Connection> Connect(const Args& args) {
    const std::string key = Key(args, 1);
    const std::optional<IntegrationKeys> keys = IntegrationSecrets::LoadNow(key);
    if (!keys) {
        Err(key + ": ключей нет");
        return std::nullopt;
    }
    UseNetwork(args);
    const auto statuses = IntegrationStatusStore::Default().Read();
    const auto status = statuses.find(key);
    return Connection{Integrations::Find(key),
                      keys->WithKnownShop(status == statuses.end() ? "" : status->second.Shop)};
}

// A request's refusal goes to standard output, as for http and download.
template <class F>
int Request(const Args& args, F work) {
    const std::optional<Connection> connection = Connect(args);
    if (!connection) {
        return 1;
    }
    try {
        work(*connection);
        return 0;
    } catch (const IntegrationProblem& e) {
        Out(Plain(e.what()));
        return 1;
    }
}

int Check(const Args& args) {
    return Request(args, [](const Connection& c) {
        const IntegrationAccount account = Await(c.connector->Check(c.keys, {}));
        Out("Магазин: " + Plain(account.Shop));
        for (const std::string& line : account.Lines ? *account.Lines : std::vector<std::string>{}) {
            Out(Plain(line));
        }
        if (account.ExpiresAt) {
            Out("Ключ действует до " + account.ExpiresAt->Text());
        }
        if (account.Test) {
            Out("Тестовый кабинет");
        }
        if (!account.Inn.empty()) {
            Out("ИНН " + Plain(account.Inn));
        }
        if (account.Choice && account.Choice->Options) {
            for (const auto& [key, title] : *account.Choice->Options) {
                Out(Plain(account.Choice->Title) + ": " + Fields({key, title}));
            }
        }
    });
}

int Products(const Args& args) {
    return Request(args, [](const Connection& c) {
        for (const IntegrationProduct& p : Await(c.connector->Products(c.keys, {}))) {
            Out(Fields({p.Service, p.Article, p.Barcode, std::to_string(p.All().size())}));
        }
        if (const std::string note = Integrations::Base(c.connector)->LastNote(); !note.empty()) {
            Err(Plain(note));
        }
    });
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        out += (out.empty() ? "" : ",") + item;
    }
    return out;
}

int Goods(const Args& args) {
    const std::string choose = args.Option("choose").value_or("default");
    if (choose != "default" && choose != "all") {
        throw Usage{"goods KEY [--choose default|all] [--store]"};
    }
    const bool store = args.store;
    if (store)
        examples::RefuseWhileProgramOpen();
    return Request(args, [&](const Connection& c) {
        const std::string key = args.plain[1];
        const std::vector<IntegrationProduct> cards =
            Await(GoodsLoad::Load(c.connector, key, c.keys, GoodsLoad::kLimit));
        const std::vector<ShopProduct> products = ShopGoods::Products(cards);
        for (const ShopProduct& p : products) {
            const std::string size = p.Key.substr(p.Key.find(ShopGoods::kUnit) + 1);
            Out("product\t" + Fields({p.Article, size, p.Title, Joined(p.Barcodes)}));
        }
        const std::vector<std::string> offered = ShopGoods::AllFields(cards);
        for (const std::string& field : offered) {
            Out("field\t" + Plain(field));
        }
        ShopChoice choice;
        choice.Fields = choose == "all" ? offered : ShopGoods::DefaultFields(offered, cards);
        for (const std::string& field : choice.Fields) {
            Out("chosen\t" + Plain(field));
        }
        if (!store) {
            return;
        }
        std::optional<std::string> shop;
        const auto statuses = IntegrationStatusStore::Default().Read();
        if (const auto it = statuses.find(key); it != statuses.end()) {
            shop = it->second.Shop;
        }
        const std::string title =
            ShopMarkets::MarketTitle(Integrations::Base(c.connector)->Title(), shop);
        DataLibrary library(Paths::At("runtime/profile"));
        DaduzSourcesFile sources;
        const std::optional<std::string> previous =
            ShopMarkets::SourceOf(library.Records(), sources.DaduzData(), key);
        int64_t missing = 0;
        ShopGoods::Chosen(products, cards, choice, missing);
        const std::string id =
            GoodsStore::Store(library, sources, key, c.connector->Title(), title, cards, choice,
                              previous, MarketClock::Utc(std::chrono::system_clock::now()));
        Out("stored\t" + id + "\t" + Plain(title));
        if (missing > 0) {
            Out("Выберите штрихкод для " + std::to_string(missing) + " " +
                std::string(ShopGoods::GoodsWord(missing)) + ".");
        }
    });
}

void Shipment(const IntegrationShipment& s) {
    Out(Fields({s.Id, s.Title, s.State, s.ShipBy ? s.ShipBy->Text() : "-", s.Articles}));
}

int Shipments(const Args& args) {
    return Request(args, [](const Connection& c) {
        for (const IntegrationShipment& s : Await(c.connector->Shipments(c.keys, {}))) {
            Shipment(s);
        }
    });
}

int Items(const Args& args) {
    if (args.plain.size() != 3) {
        throw Usage{"items KEY KIND"};
    }
    return Request(args, [&](const Connection& c) {
        for (const IntegrationShipment& s : Await(c.connector->Items(args.plain[2], c.keys, {}))) {
            Shipment(s);
        }
    });
}

std::vector<std::string> Ids(const std::string& text) {
    const bool spaced = text.find(' ') != std::string::npos;
    std::vector<std::string> ids;
    std::string id;
    for (const char c : text + (spaced ? ' ' : ',')) {
        if (c == (spaced ? ' ' : ',')) {
            if (!id.empty()) {
                ids.push_back(id);
            }
            id.clear();
        } else {
            id.push_back(c);
        }
    }
    return ids;
}

int Labels(const Args& args) {
    const auto ids = args.Option("ids");
    const auto out = args.Option("out");
    const auto print = args.Option("print");
    if (args.plain.size() != 2 || !ids || bool(out) == bool(print)) {
        throw Usage{"labels KEY --ids A,B [--size S] [--kind K] --out FILE | --print Q"};
    }
    int status = 0;
    const int done = Request(args, [&](const Connection& c) {
        const auto kind = args.Option("kind");
        std::string size = args.Option("size").value_or("");
        if (size.empty() && !c.connector->DaduzSizes().empty()) {
            size = c.connector->DaduzSizes().front().Key;
        }
        const IntegrationDaduzFile file = kind ? Await(c.connector->ItemLabels(*kind, c.keys, Ids(*ids), {}))
                                               : Await(c.connector->Labels(c.keys, Ids(*ids), size, {}));
        try {
            if (print) {
                status = examples::PrintLabelFile(file, *print, std::nullopt,
                                                  c.connector->Title() + " · " + *ids);
            } else {
                // What the print and save roads would refuse is not saved as a label file: a
                // service's error page in place of its PDF.
                // A picture part is held to its own signature the same way.
                static constexpr std::string_view kPng = "\x89PNG\r\n\x1a\n";
                for (size_t i = 0; i < file.Parts().Count(); ++i) {
                    const std::shared_ptr<const std::string> part = file.Parts().At(i);
                    if (file.PartExtension() == "pdf" && !part->starts_with("%PDF-"))
                        throw InvalidDataError("Файл не является PDF.");
                    if (file.PartExtension() == "png" && !part->starts_with(kPng))
                        throw InvalidDataError(c.connector->Title() +
                                               " прислал повреждённую этикетку: это не картинка PNG.");
                }
                WriteStaged(*out, [&](BundleOutput& output) { file.WriteTo(output, {}); });
            }
        } catch (...) {
            file.Dispose();
            throw;
        }
        Out(file.Extension() + ", частей: " + std::to_string(file.Parts().Count()));
        file.Dispose();
    });
    return done != 0 ? done : status;
}

int PrintFile(const Args& args) {
    const auto queue = args.Option("queue");
    if (args.plain.size() != 2 || !queue) {
        throw Usage{"print-file FILE --queue Q [--profile P.json] [--title T]"};
    }
    const IntegrationDaduzFile file = examples::ReadLabelFile(std::filesystem::absolute(args.plain[1]));
    std::optional<std::string> profile = args.Option("profile");
    if (profile) {
        profile = std::filesystem::absolute(*profile);
    }
    return examples::PrintLabelFile(file, *queue, profile,
                                    args.Option("title").value_or("Этикетки"));
}

int SaveFile(const Args& args) {
    const auto out = args.Option("out");
    if (args.plain.size() != 2 || !out) {
        throw Usage{"save-file FILE --out TARGET [--title T]"};
    }
    const IntegrationDaduzFile file = examples::ReadLabelFile(std::filesystem::absolute(args.plain[1]));
    return examples::SaveLabelFile(file, std::filesystem::absolute(*out),
                                   args.Option("title").value_or("Этикетки"));
}

int Certificates(const Args& args) {
    UseNetwork(args);
    try {
        const auto certificates = CryptoProSigner::CertificatesNow({});
        if (certificates.empty()) {
            Out("сертификатов нет");
        }
        for (const CryptoProSigner::Certificate& c : certificates) {
            const PrintMoment& end = c.NotAfter.Moment;
            char date[16];
            std::snprintf(date, sizeof date, "%02d.%02d.%04d", end.Day, end.Month, end.Year);
            Out(Fields({c.Owner, c.Thumbprint, std::string("до ") + date,
                        c.HasKey ? "закрытый ключ есть" : "закрытого ключа нет",
                        c.Inn.empty() ? "ИНН -" : "ИНН " + c.Inn}));
        }
        return 0;
    } catch (const IntegrationProblem& e) {
        Out(Plain(e.what()));
        return 1;
    }
}

int Sign(const Args& args) {
    const auto attached = args.Option("attached");
    const auto detached = args.Option("detached");
    const auto thumbprint = args.Option("thumbprint");
    if (args.plain.size() != 1 || !thumbprint || attached.has_value() == detached.has_value()) {
        throw Usage{"sign --attached|--detached FILE --thumbprint T"};
    }
    const std::string data = FileBytes::ReadAll(attached ? *attached : *detached, kMaxBody);
    UseNetwork(args);
    try {
        Out(attached ? CryptoProSigner::SignAttachedNow(data, *thumbprint, {})
                     : CryptoProSigner::SignDetachedNow(data, *thumbprint, {}));
        return 0;
    } catch (const IntegrationProblem& e) {
        Out(Plain(e.what()));
        return 1;
    }
}

// The marking system's connector behind KEY.
HonestSignConnector& Marking(const Connection& c) {
    auto* connector = dynamic_cast<HonestSignConnector*>(Integrations::Base(c.connector).get());
    if (connector == nullptr) {
        throw Usage{"not a marking-system connection: " + c.connector->Key()};
    }
    return *connector;
}

void Show(const HonestOrders::Order& order) {
    Out(Fields({order.Id, order.Gtin, std::to_string(order.Received) + " из " + std::to_string(order.Quantity),
                HonestOrders::StateText(order) + (order.Reason.empty() ? "" : ": " + order.Reason)}));
}

// The order's codes land with its owner; a store that has chosen no organisation yet takes
// that one, as the codes window does for the first organisation it meets.
void ChooseOrganisation(const HonestCodeStore& store, const HonestOrders::Order& order) {
    if (store.Organisation().empty()) {
        store.SelectOrganisation(order.Participant ? *order.Participant : order.Connection);
    }
}

// Nothing more will come: all codes are in, the order was refused or closed, or the
// station has handed out everything and the blocks fetched again brought no new code.
bool Settled(const HonestOrders::Order& order, int32_t before) {
    return HonestOrders::Done(order) || order.State == "REJECTED" || order.State == "CLOSED" ||
           (order.State == "EXHAUSTED" && order.Received == before);
}

int32_t Positive(const std::string& text) {
    size_t used = 0;
    long long n = 0;
    try {
        n = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || n < 1 || n > INT32_MAX) {
        throw Usage{"not a positive number: " + text};
    }
    return static_cast<int32_t>(n);
}

int Order(const Args& args) {
    const auto gtinText = args.Option("gtin");
    const auto quantity = args.Option("quantity");
    if (args.plain.size() != 2 || !gtinText || !quantity) {
        throw Usage{"order KEY --gtin G --quantity N [--group lp] [--release PRODUCTION] [--every S]"};
    }
    const auto group = HonestOrders::FindGroup(args.Option("group").value_or("lp"));
    if (!group) {
        throw Usage{"no such product group: " + *args.Option("group")};
    }
    const std::string release = args.Option("release").value_or("PRODUCTION");
    const auto& releases = HonestOrders::Releases();
    if (std::none_of(releases.begin(), releases.end(), [&](const auto& r) { return r.Code == release; })) {
        throw Usage{"no such release method: " + release};
    }
    const int32_t count = Positive(*quantity);
    const int32_t every = Positive(args.Option("every").value_or("2"));
    return Request(args, [&](const Connection& c) {
        std::string gtin;
        if (const auto problem = HonestOrders::GtinProblem(*gtinText, gtin)) {
            throw IntegrationProblem(*problem);
        }
        HonestSignConnector& connector = Marking(c);
        const HonestCodeStore store;
        try {
            HonestOrders::Order order =
                HonestOrderStation::CreateNow(connector, c.keys, args.plain[1], *group, gtin, count, release, {});
            Show(order);
            ChooseOrganisation(store, order);
            int32_t before = -1;
            for (int poll = 0; poll < 60 && !Settled(order, before); ++poll) {
                if (poll > 0) {
                    std::this_thread::sleep_for(std::chrono::seconds(every));
                }
                before = order.Received;
                order = HonestOrderStation::UpdateNow(connector, c.keys, order, store, {});
                Show(order);
            }
        } catch (const HonestOrders::OrderUnknown& unknown) {
            Out(unknown.what());
            Show(unknown.Order());
            throw IntegrationProblem(unknown.what());
        }
    });
}

int OrderUpdate(const Args& args) {
    if (args.plain.size() != 3) {
        throw Usage{"order-update KEY ID"};
    }
    return Request(args, [&](const Connection& c) {
        const auto [orders, readable] = HonestOrders::Read();
        const auto found = std::find_if(orders.begin(), orders.end(), [&](const auto& o) {
            return o.Id == args.plain[2] && o.Connection == args.plain[1];
        });
        if (found == orders.end()) {
            throw IntegrationProblem(readable ? "Заказа " + args.plain[2] + " нет в журнале."
                                              : "Журнал заказов не читается.");
        }
        const HonestCodeStore store;
        ChooseOrganisation(store, *found);
        try {
            Show(HonestOrderStation::UpdateNow(Marking(c), c.keys, *found, store, {}));
        } catch (const HonestOrders::OrderUnknown& unknown) {
            throw IntegrationProblem(unknown.what());
        }
    });
}

int Orders(const Args& args) {
    const std::string key = Key(args, 1);
    const auto [orders, readable] = HonestOrders::Read();
    if (!readable) {
        Err("Журнал заказов не читается.");
        return 1;
    }
    for (const HonestOrders::Order& order : orders) {
        if (order.Connection == key) {
            Show(order);
        }
    }
    return 0;
}

int Run(const Args& args) {
    if (args.plain.empty()) {
        throw Usage{"no command"};
    }
    const std::string& command = args.plain[0];
    if (command == "statuses") {
        return Statuses();
    }
    if (command == "status") {
        return Status(args);
    }
    if (command == "loads") {
        return Loads(args);
    }
    if (command == "keys") {
        return Keys(args);
    }
    if (command == "http") {
        return Http(args);
    }
    if (command == "download") {
        return Download(args);
    }
    if (command == "bundle") {
        return Bundle(args);
    }
    if (command == "check") {
        return Check(args);
    }
    if (command == "products") {
        return Products(args);
    }
    if (command == "goods") {
        return Goods(args);
    }
    if (command == "shipments") {
        return Shipments(args);
    }
    if (command == "items") {
        return Items(args);
    }
    if (command == "labels") {
        return Labels(args);
    }
    if (command == "print-file") {
        return PrintFile(args);
    }
    if (command == "save-file") {
        return SaveFile(args);
    }
    if (command == "certificates") {
        return Certificates(args);
    }
    if (command == "sign") {
        return Sign(args);
    }
    if (command == "order") {
        return Order(args);
    }
    if (command == "order-update") {
        return OrderUpdate(args);
    }
    if (command == "orders") {
        return Orders(args);
    }
    throw Usage{"unknown command " + command};
}

}  // namespace

int ToolMain(int argc, char** argv) {
    // Staging files a killed run left in the data folder (each can be a whole copy of a
    // store); a live writer's are locked and stay.
    daduz::PrivateStorage::RemoveAbandonedStaging();
    try {
        return Run(Split(argc, argv));
    } catch (const Usage& usage) {
        Err("daduz-integrations: " + usage.why);
        Err("usage: daduz-integrations statuses | status set KEY --shop S [--inn I] [--expires T] [--test] | "
            "status remove KEY | loads KEY [--products on|off] [--shipments on|off] | "
            "keys save KEY field=value… | keys fields KEY | keys forget KEY | "
            "http GET|POST URL --service TITLE [--body FILE] | download URL --service TITLE | "
            "bundle --ext pdf|png OUT PART… | check KEY | products KEY | "
            "goods KEY [--choose default|all] [--store] | shipments KEY | items KEY KIND | "
            "labels KEY --ids A,B [--size S] [--kind K] --out FILE | --print Q | "
            "print-file FILE --queue Q [--profile P.json] [--title T] | save-file FILE --out TARGET [--title T] | "
            "certificates | "
            "sign --attached|--detached FILE --thumbprint T | "
            "order KEY --gtin G --quantity N [--group lp] [--release PRODUCTION] [--every S] | "
            "order-update KEY ID | orders KEY  [--settings FILE] [--trust PEM]");
        return 2;
    } catch (const IntegrationProblem& e) {
        Err(Plain(e.what()));
    } catch (const std::exception& e) {
        Err(Plain(R::Line(e)));
    }
    return 1;
}

int main(int argc, char** argv) { return daduz::examples::Flushed(ToolMain(argc, argv)); }
