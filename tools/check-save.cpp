// check-save: after the game was killed, checks its saved progress against the commit journal.
//
//   check-save DATA_DIR JOURNAL [REFERENCE]
//
// JOURNAL is the commit journal the killed run wrote (RALLYSHOT_COMMIT_JOURNAL, see
// engine/prefs/PrefStore.h). REFERENCE is the journal of a complete run with the same seed; the
// killed run must have written a prefix of it, and its next line is the batch that was in flight
// when the kill came.
//
// The store is reopened the way the game opens it (which rolls back an interrupted transaction),
// then read directly: the file must pass SQLite's full integrity check and hold exactly the values
// of the journalled batches, or of those and the next batch (committed, killed before its line was
// written). Across the journal, coins may only go down in the same batch that hands out an item,
// and an item may only be handed out in a batch that writes the coin balance.
//
// Prints one line: "ok ..." or "FAIL ..." with the figures, then details of a failure; exit code
// 0 when the save is sound, 1 when it is not, 2 on bad arguments.
//
//   check-save DATA_DIR --witness WITNESS REFERENCE_WITNESS
//
// The check with a truth from outside the store: WITNESS is what the killed run's bot saw on the
// screen (game/devtools/BotWitness.h), REFERENCE_WITNESS the same from a complete run with the
// same seed and starting save. The store must hold the coins, level and card levels the bot saw
// last, or those it saw next in the reference (the kill came after a commit the bot had not yet
// seen); each purchase it saw must cost what its card or skin item showed. The skins it saw owned
// must be owned, no others (but the one it sees bought next), and the chosen skin must be the
// one it saw chosen last or next, and owned. Prints "ok witness ..." or "FAIL
// witness ..." with values=, lost= and inconsistent= counts.
#include "eng/core/Log.h"
#include "eng/prefs/PrefStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using State = std::map<std::string, int32_t>;

struct Batch {
    std::string text;
    bool clear = false;
    std::vector<std::pair<std::string, int32_t>> writes;
};

struct Journal {
    std::vector<Batch> batches;
    bool partialTail = false; // a last line without its newline (the kill came during the append)
    std::string error;
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool decodeKey(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int hi = hexDigit(in[i + 1]), lo = hexDigit(in[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool parseBatch(const std::string& line, Batch& b) {
    b = Batch{};
    b.text = line;
    if (line == "clear") {
        b.clear = true;
        return true;
    }
    if (line.rfind("set ", 0) != 0) return false;
    size_t pos = 4;
    while (pos < line.size()) {
        size_t end = line.find(' ', pos);
        if (end == std::string::npos) end = line.size();
        std::string item = line.substr(pos, end - pos);
        size_t eq = item.rfind('=');
        if (eq == std::string::npos || eq == 0) return false;
        std::string key;
        if (!decodeKey(item.substr(0, eq), key)) return false;
        try {
            size_t used = 0;
            long long v = std::stoll(item.substr(eq + 1), &used);
            if (used != item.size() - eq - 1 || v < INT32_MIN || v > INT32_MAX) return false;
            b.writes.emplace_back(key, static_cast<int32_t>(v));
        } catch (...) {
            return false;
        }
        pos = end + 1;
    }
    return !b.writes.empty();
}

// The whole lines of a file the killed run was appending to; `partialTail` is set when the last
// line lacks its newline (the kill came during the append). False when the file cannot be read.
bool readLines(const std::string& path, std::vector<std::string>& lines, bool& partialTail) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    for (size_t nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
        lines.push_back(text.substr(pos, nl - pos));
    partialTail = pos < text.size();
    return true;
}

Journal readJournal(const std::string& path, bool mustExist) {
    Journal j;
    std::vector<std::string> lines;
    if (!readLines(path, lines, j.partialTail)) {
        if (mustExist) j.error = "cannot read " + path;
        return j; // the run was killed before its first commit
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        Batch b;
        if (!parseBatch(lines[i], b)) {
            j.error = path + ":" + std::to_string(i + 1) + ": not a journal line: \"" + lines[i] + "\"";
            return j;
        }
        j.batches.push_back(std::move(b));
    }
    return j;
}

void applyBatch(State& s, const Batch& b) {
    if (b.clear) s.clear();
    for (auto& [k, v] : b.writes) s[k] = v;
}

// "Skin3", "Upgrade0": the prefix and then digits only.
bool isIndexed(const std::string& key, const char* prefix) {
    size_t n = std::char_traits<char>::length(prefix);
    return key.size() > n && key.compare(0, n, prefix) == 0 &&
           key.find_first_not_of("0123456789", n) == std::string::npos;
}

bool isItem(const std::string& key) { return isIndexed(key, "Upgrade") || isIndexed(key, "Skin"); }

// A value as the game reads it: an absent one reads as 0.
int32_t valueOf(const State& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? 0 : it->second;
}

std::string kindOf(const Batch& b) {
    if (b.clear) return "clear";
    bool coin = false, item = false, level = false;
    for (auto& [k, v] : b.writes) {
        coin |= k == "Coin";
        item |= isItem(k);
        level |= k == "Level";
    }
    if (coin && item) return "purchase";
    if (level && b.writes.size() == 1) return "level-save";
    if (coin && b.writes.size() == 1) return "coin";
    if (b.writes.size() == 1 && b.writes[0].first == "ChossedSkin") return "skin-choice";
    std::string keys;
    for (auto& [k, v] : b.writes) keys += (keys.empty() ? "" : "+") + k;
    return "other:" + keys;
}

// Coins and items move together: returns a description of the first batch that breaks it.
std::string ledgerFault(const std::vector<Batch>& batches) {
    State s;
    for (size_t i = 0; i < batches.size(); ++i) {
        const Batch& b = batches[i];
        State before = s;
        applyBatch(s, b);
        if (b.clear) continue;
        bool writesCoin = false, gainsItem = false;
        for (auto& [k, v] : b.writes) {
            writesCoin |= k == "Coin";
            if (isItem(k)) gainsItem |= v > valueOf(before, k);
        }
        int32_t coinBefore = valueOf(before, "Coin");
        int32_t coinAfter = valueOf(s, "Coin");
        if (coinAfter < coinBefore && !gainsItem)
            return "batch " + std::to_string(i + 1) + " (\"" + b.text + "\") spends " +
                   std::to_string(int64_t(coinBefore) - coinAfter) + " coins without handing out an item";
        if (gainsItem && !writesCoin)
            return "batch " + std::to_string(i + 1) + " (\"" + b.text +
                   "\") hands out an item without the coin balance";
    }
    return {};
}

std::string show(const State& s, const std::string& key) {
    auto it = s.find(key);
    return it == s.end() ? std::string("absent") : std::to_string(it->second);
}

std::vector<std::string> differences(const State& want, const State& got) {
    std::map<std::string, int> keys;
    for (auto& [k, v] : want) keys[k] = 1;
    for (auto& [k, v] : got) keys[k] = 1;
    std::vector<std::string> out;
    for (auto& [k, one] : keys)
        if (show(want, k) != show(got, k))
            out.push_back("\"" + k + "\": committed " + show(want, k) + ", database holds " + show(got, k));
    return out;
}

bool fileExists(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0;
}

// Full integrity check and every row, read straight from the file.
bool readDatabase(const std::string& file, State& rows, std::string& error) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = "cannot open " + file + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(db);
        return false;
    }
    bool ok = true;
    sqlite3_stmt* st = nullptr;
    std::string report;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            report += report.empty() ? "" : "; ";
            report += t ? t : "?";
        }
    } else {
        report = sqlite3_errmsg(db);
    }
    sqlite3_finalize(st);
    if (report != "ok") {
        error = "integrity check of " + file + " failed: " + report;
        ok = false;
    }
    if (ok && sqlite3_prepare_v2(db, "SELECT key, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            rows[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] = sqlite3_column_int(st, 1);
        if (rc != SQLITE_DONE) {
            error = "cannot read the values of " + file + ": " + sqlite3_errmsg(db);
            ok = false;
        }
        sqlite3_finalize(st);
    } else if (ok) {
        error = "cannot read the values of " + file + ": " + sqlite3_errmsg(db);
        ok = false;
    }
    sqlite3_close_v2(db);
    return ok;
}

} // namespace

// --- the witness check --------------------------------------------------------------------

// What the bot had seen after a line of its witness file (-1: not seen).
struct Seen {
    long level = -1, coins = -1;
    long up[2] = {-1, -1};
    bool skinsKnown = false; // the skin page was seen: the skins owned and the one chosen
    std::set<long> owned;
    long chosen = -1;
};

struct Witness {
    std::vector<std::string> lines; // whole lines only: a line cut by the kill was never seen
    std::string error;
};

Witness readWitness(const std::string& path) {
    Witness w;
    bool cut = false;
    if (!readLines(path, w.lines, cut)) w.error = path + ": cannot read the witness file";
    return w;
}

// Applies one line; false when the line changes nothing the store keeps (a prize shown).
// `inconsistent` counts purchases whose counter did not drop by the price shown, or that started
// from another balance than the one seen before, or did not raise the card by one.
bool applySeen(Seen& s, const std::string& line, size_t& inconsistent, std::string& why) {
    long a = 0, b = 0, c = 0, d = 0, e = 0;
    int n = 0;
    if (std::sscanf(line.c_str(), "level %ld coins %ld up %ld %ld%n", &a, &b, &c, &d, &n) == 4 &&
        line[static_cast<size_t>(n)] == 0) {
        s.level = a;
        s.coins = b;
        s.up[0] = c;
        s.up[1] = d;
        return true;
    }
    long card = 0, up = 0;
    if (std::sscanf(line.c_str(), "buy %ld price %ld coins %ld %ld up %ld%n", &card, &c, &d, &e, &up, &n) == 5 &&
        line[static_cast<size_t>(n)] == 0 && (card == 0 || card == 1)) {
        if (d - c != e || d != s.coins || (s.up[card] >= 0 && up != s.up[card] + 1)) {
            ++inconsistent;
            why += (why.empty() ? "" : "; ") + line + " (coins before it " + std::to_string(s.coins) + ")";
        }
        s.coins = e;
        s.up[card] = up;
        return true;
    }
    auto fault = [&](const std::string& what) {
        ++inconsistent;
        why += (why.empty() ? "" : "; ") + line + " (" + what + ")";
    };
    if (std::sscanf(line.c_str(), "skin buy %ld price %ld coins %ld %ld%n", &a, &c, &d, &e, &n) == 4 &&
        line[static_cast<size_t>(n)] == 0) {
        if (d - c != e || d != s.coins) fault("coins before it " + std::to_string(s.coins));
        if (s.owned.count(a)) fault("skin " + std::to_string(a) + " was owned already: its price paid twice");
        s.owned.insert(a);
        s.chosen = a; // a skin bought is the one chosen
        s.coins = e;
        return true;
    }
    if (std::sscanf(line.c_str(), "skin choose %ld%n", &a, &n) == 1 && line[static_cast<size_t>(n)] == 0) {
        if (s.skinsKnown && !s.owned.count(a)) fault("skin " + std::to_string(a) + " was never bought");
        s.chosen = a;
        return true;
    }
    if (line.rfind("skins owned", 0) == 0) {
        std::istringstream words(line.substr(11));
        std::set<long> owned;
        std::string word;
        long chosen = -1;
        bool good = true;
        while (good && words >> word) {
            if (word == "chosen") good = static_cast<bool>(words >> chosen) && !(words >> word);
            else
                good =
                    word.find_first_not_of("0123456789") == std::string::npos && owned.insert(std::stol(word)).second;
        }
        if (good && chosen >= 0) {
            if (s.skinsKnown && (owned != s.owned || chosen != s.chosen))
                fault("the page showed other skins than seen before");
            s.skinsKnown = true;
            s.owned = owned;
            s.chosen = chosen;
            return false; // what the store already holds
        }
    }
    if (std::sscanf(line.c_str(), "prize %ld", &a) == 1) return false;
    why += (why.empty() ? "" : "; ") + std::string("unreadable witness line \"") + line + "\"";
    ++inconsistent;
    return false;
}

// Reopens the store as the game does; false (and the lines it said) when it did not reopen cleanly.
bool reopen(const std::string& file, std::vector<std::string>& said) {
    eng::LogCapture capture(true);
    eng::PrefStore store;
    bool saved = store.open(file);
    for (auto& l : capture.lines()) said.push_back(l.text);
    return saved && store.movedAside().empty();
}

// Skins: every skin seen owned is owned in the store; the store owns no skin the bot did not see
// owned (on the page of the starting save) or bought, nor one the next thing seen buys; the chosen
// skin is the one seen chosen last, or the next one chosen, and is owned.
void checkSkins(const std::vector<std::string>& seenLines, const std::vector<std::string>& refLines, const Seen& last,
                const State& rows, size_t& checked, size_t& lost, size_t& inconsistent, std::string& diffs) {
    std::optional<Seen> base;
    if (last.skinsKnown) base = last;
    Seen ahead = last;
    bool aheadMoves = false;
    size_t ignored = 0;
    std::string unused;
    for (size_t i = seenLines.size(); i < refLines.size() && !aheadMoves; ++i) {
        applySeen(ahead, refLines[i], ignored, unused);
        if (!base && ahead.skinsKnown) base = ahead; // the page not yet seen: the starting save's skins
        aheadMoves = base && refLines[i].rfind("skin ", 0) == 0;
    }
    if (!base) return; // the skin page was never shown
    const Seen& upper = aheadMoves ? ahead : *base;
    auto value = [&](const std::string& key) { return static_cast<long>(valueOf(rows, key)); };
    for (long i : base->owned) {
        if (i == 0) continue; // the default body: nothing is stored for it
        ++checked;
        if (value("Skin" + std::to_string(i)) >= 1) continue;
        ++lost;
        diffs += "  Skin" + std::to_string(i) + ": the store holds " +
                 std::to_string(value("Skin" + std::to_string(i))) + ", the bot saw it owned\n";
    }
    for (auto& [key, v] : rows) {
        if (!isIndexed(key, "Skin") || v < 1) continue;
        long i = std::stol(key.substr(4));
        if (base->owned.count(i) || upper.owned.count(i)) continue;
        ++inconsistent;
        diffs += "  " + key + ": the store owns it, but the bot never saw it bought nor in the starting save\n";
    }
    // A skin bought next is bought whole: its flag and its price go in together.
    long card = -1, price = 0, before = 0, after = 0;
    if (aheadMoves) {
        for (size_t i = seenLines.size(); i < refLines.size(); ++i) {
            if (std::sscanf(refLines[i].c_str(), "skin buy %ld price %ld coins %ld %ld", &card, &price, &before,
                            &after) == 4)
                break;
            if (refLines[i].rfind("skin ", 0) == 0) {
                card = -1;
                break;
            }
        }
    }
    if (card > 0 && before != after) {
        bool owns = value("Skin" + std::to_string(card)) >= 1, paid = value("Coin") == after;
        if (owns != paid) {
            ++inconsistent;
            diffs += "  Skin" + std::to_string(card) + ": " +
                     (owns ? "owned, but its price " : "not owned, but its price ") + std::to_string(price) +
                     (paid ? " was paid" : " was not paid") + "\n";
        }
    }
    ++checked;
    long chosen = value("ChossedSkin");
    if (chosen != base->chosen && chosen != upper.chosen) {
        ++lost;
        diffs += "  ChossedSkin: the store holds " + std::to_string(chosen) + ", the bot saw " +
                 std::to_string(base->chosen) + (aheadMoves ? " (next " + std::to_string(upper.chosen) + ")" : "") +
                 "\n";
    }
    if (chosen != 0 && value("Skin" + std::to_string(chosen)) < 1) {
        ++inconsistent;
        diffs += "  ChossedSkin: the store holds " + std::to_string(chosen) + ", a skin it does not own\n";
    }
}

int witnessCheck(const std::string& dir, const std::string& witnessPath, const std::string& referencePath) {
    const std::string file = dir + "/progress.db";
    Witness w = readWitness(witnessPath), ref = readWitness(referencePath);
    for (const Witness* x : {&w, &ref})
        if (!x->error.empty()) {
            std::printf("FAIL witness %s\n", x->error.c_str());
            return 1;
        }
    size_t k = w.lines.size();
    for (size_t i = 0; i < k; ++i)
        if (i >= ref.lines.size() || ref.lines[i] != w.lines[i]) {
            std::printf("FAIL witness the run saw \"%s\" at line %zu where its reference saw \"%s\"\n",
                        w.lines[i].c_str(), i + 1, i < ref.lines.size() ? ref.lines[i].c_str() : "nothing");
            return 1;
        }
    // The state seen last, and the next one the reference saw (the commit may be ahead of the eye).
    size_t inconsistent = 0;
    std::string why;
    Seen last, next;
    for (size_t i = 0; i < k; ++i) applySeen(last, w.lines[i], inconsistent, why);
    next = last;
    bool haveNext = false, nextIsLevel = false;
    for (size_t i = k; i < ref.lines.size() && !haveNext; ++i) {
        size_t ignored = 0;
        std::string unused;
        haveNext = applySeen(next, ref.lines[i], ignored, unused);
        nextIsLevel = haveNext && ref.lines[i].rfind("level ", 0) == 0;
    }
    // Killed before the bot saw anything: the store must still be the save it started from, which
    // the bot saw first.
    if (k == 0 && haveNext) last = next;

    std::vector<std::string> said;
    if (!reopen(file, said)) {
        std::printf("FAIL witness the store did not reopen cleanly (seen=%zu lines)\n", k);
        for (auto& l : said) std::printf("  %s\n", l.c_str());
        return 1;
    }
    State rows;
    std::string error;
    if (!readDatabase(file, rows, error)) {
        std::printf("FAIL witness %s (seen=%zu lines)\n", error.c_str(), k);
        return 1;
    }
    // Before the next level is shown the game may commit more than once (the level at the
    // finish, the prize in parts), and only gains: level and coins may lie anywhere between
    // what was seen and what is seen next. Before a purchase seen next, exactly one of the two.
    struct Value {
        const char* key;
        long seen, ahead;
        bool between;
    };
    const Value values[] = {{"Level", last.level, next.level, nextIsLevel},
                            {"Coin", last.coins, next.coins, nextIsLevel},
                            {"Upgrade0", last.up[0], next.up[0], false},
                            {"Upgrade1", last.up[1], next.up[1], false}};
    size_t checked = 0, lost = 0;
    std::string diffs;
    for (const Value& v : values) {
        if (v.seen < 0) continue;
        ++checked;
        long got = valueOf(rows, v.key);
        if (got == v.seen || (haveNext && got == v.ahead)) continue;
        if (haveNext && v.between && v.seen <= got && got <= v.ahead) continue;
        ++lost;
        diffs += std::string("  ") + v.key + ": the store holds " + std::to_string(got) + ", the bot saw " +
                 std::to_string(v.seen) + (haveNext ? " (next " + std::to_string(v.ahead) + ")" : "") + "\n";
    }
    checkSkins(w.lines, ref.lines, last, rows, checked, lost, inconsistent, diffs);
    bool ok = lost == 0 && inconsistent == 0;
    std::printf("%s witness seen=%zu state=%s values=%zu lost=%zu inconsistent=%zu\n", ok ? "ok" : "FAIL", k,
                haveNext ? "seen-or-next" : "seen", checked, lost, inconsistent);
    std::fputs(diffs.c_str(), stdout);
    if (!why.empty()) std::printf("  purchases: %s\n", why.c_str());
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[2]) == "--witness") return witnessCheck(argv[1], argv[3], argv[4]);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: check-save DATA_DIR JOURNAL [REFERENCE]\n       check-save DATA_DIR --witness "
                             "WITNESS REFERENCE_WITNESS\n");
        return 2;
    }
    std::string dir = argv[1], file = dir + "/progress.db";
    Journal journal = readJournal(argv[2], false);
    std::optional<Journal> reference;
    if (argc == 4) reference = readJournal(argv[3], true);
    for (const Journal* j : {&journal, reference ? &*reference : nullptr})
        if (j && !j->error.empty()) {
            std::printf("FAIL bad journal: %s\n", j->error.c_str());
            return 1;
        }

    const size_t n = journal.batches.size();
    std::optional<Batch> next;
    std::string inFlight = "unknown";
    bool diverged = false;
    if (reference) {
        for (size_t i = 0; i < n && !diverged; ++i)
            diverged = i >= reference->batches.size() || reference->batches[i].text != journal.batches[i].text;
        if (diverged) inFlight = "unknown(run diverged from its reference)";
        else if (n < reference->batches.size()) {
            next = reference->batches[n];
            inFlight = kindOf(*next);
        } else {
            inFlight = "beyond-reference";
        }
    }
    bool hot = fileExists(file + "-journal");

    // Reopen as the game does.
    std::vector<std::string> openLog;
    {
        if (!reopen(file, openLog)) {
            std::printf("FAIL the store did not reopen cleanly (batches=%zu in-flight=%s hot-journal=%s)\n", n,
                        inFlight.c_str(), hot ? "yes" : "no");
            for (auto& l : openLog) std::printf("  %s\n", l.c_str());
            return 1;
        }
    }

    State rows;
    std::string error;
    if (!readDatabase(file, rows, error)) {
        std::printf("FAIL %s (batches=%zu in-flight=%s)\n", error.c_str(), n, inFlight.c_str());
        return 1;
    }

    State committed;
    for (auto& b : journal.batches) applyBatch(committed, b);
    std::vector<std::string> diffs = differences(committed, rows);
    std::string state = "journal";
    if (!diffs.empty() && next) {
        State ahead = committed;
        applyBatch(ahead, *next);
        if (differences(ahead, rows).empty()) {
            state = "journal+1";
            diffs.clear();
        }
    }

    std::vector<Batch> seen = journal.batches;
    if (state == "journal+1") seen.push_back(*next);
    std::string ledger = ledgerFault(seen);

    // Lost: a committed value the database no longer holds (and that the batch in flight does not
    // explain). Anything else that differs is a value nobody committed.
    size_t lost = 0;
    if (!diffs.empty())
        for (auto& [k, v] : committed) {
            auto got = rows.find(k);
            if (got != rows.end() && got->second == v) continue;
            bool explained = false;
            if (next && got != rows.end())
                for (auto& [nk, nv] : next->writes) explained |= nk == k && nv == got->second;
            lost += !explained;
        }
    size_t unexpected = diffs.size() - std::min(diffs.size(), lost);
    bool ok = diffs.empty() && ledger.empty();
    std::printf("%s batches=%zu state=%s in-flight=%s hot-journal=%s partial-line=%s keys=%zu lost=%zu "
                "unexpected=%zu\n",
                ok ? "ok" : "FAIL", n, state.c_str(), inFlight.c_str(), hot ? "yes" : "no",
                journal.partialTail ? "yes" : "no", rows.size(), lost, unexpected);
    for (auto& d : diffs) std::printf("  lost or changed: %s\n", d.c_str());
    if (!diffs.empty() && next) std::printf("  (the batch in flight was \"%s\")\n", next->text.c_str());
    if (!ledger.empty()) std::printf("  coins and items disagree: %s\n", ledger.c_str());
    for (auto& l : openLog) std::printf("  reopening said: %s\n", l.c_str());
    return ok ? 0 : 1;
}
