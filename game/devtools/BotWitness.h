#pragma once
// What the bot saw on the screen, for the kill trials: an append-only file, synced line by line,
// that tools/check-save takes as the truth about the saved progress (it never reads the store's
// own records for it). Off unless the environment variable RALLYSHOT_WITNESS names the file.
//
//   level 3 coins 1248 up 1 0          a level began: its label, the coin counter, the cards' levels
//   buy 0 price 200 coins 1248 1048 up 2   a card was bought: its price, the counter before and after
//   prize 208                          the win panel showed this prize
//   skins owned 0 2 chosen 2           the skin page as first shown in a level: skins owned, the chosen one
//   skin buy 3 price 800 coins 1248 448    a skin was bought: its price, the counter before and after
//   skin choose 2                      the highlight moved to skin 2
//
// Every number is read from a text on the screen (the label "Level 3", the counter "1248x", the
// card's price and "Lvl 3" label, a skin item's price and whether its lock and highlight show),
// as a player sees them.
#include <string>

namespace game {

class Store;
class UiManager;

class BotWitness {
public:
    BotWitness();

    bool on() const { return !path_.empty(); }
    // A new scene: the next store shown starts a level line.
    void newLevel();
    // Once a frame while the bot plays.
    void observe(Store* store, UiManager* ui, bool storeShown, bool winShown);
    // The bot is about to tap the buy button of card i.
    void tappingUpgrade(Store* store, UiManager* ui, int i);
    // The skin page is open: writes its first look of the level.
    void skinPage(Store* store);
    // The bot is about to tap the buy button of skin i, or skin i's item to choose it.
    void tappingSkin(Store* store, UiManager* ui, int i);
    void choosingSkin(int i) { pendingChoice_ = on() ? i : -1; }

    // What the skin page shows of skin i: owned (no lock), chosen (its highlight), its price.
    static bool skinOwned(Store* store, int i);
    static bool skinChosen(Store* store, int i);

private:
    // Appends one line, given as a printf format and its values, and syncs it.
    void write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    std::string path_;
    bool levelWritten_ = false;
    bool prizeWritten_ = false;
    bool skinsWritten_ = false;
    int pendingSkin_ = -1, pendingChoice_ = -1;
    long pendingSkinPrice_ = -1, pendingSkinCoins_ = -1;
    int pendingCard_ = -1;
    long pendingPrice_ = -1, pendingCoins_ = -1;
};

} // namespace game
