// The keyword groups that map words in sample names to categories, in priority order.
#include "library/KeywordTable.h"

#include "library/CategoryList.h"

namespace tessaline {

// Supplies the ordered word lists that turn a name into a category. categoryFromKeywords takes the
// first group that matches, so moving a row changes results: "Vocal Pad" is Vocal and "Bass Synth"
// is Bass because those rows come first. "Any" and "Other" have no row. Keywords are compared with
// the words from tokenize, so one with a capital, a space or a hyphen could not match.
const std::vector<KeywordGroup>& keywordTable()
{
    // Length decides how a keyword matches. Below four letters only the whole word counts, which
    // is why "pad" and "pads" are both listed; from four letters on, up to three more may follow,
    // so "chime" also covers "chimes".
    static const std::vector<KeywordGroup> table = {
        {kCategoryVocal, {"vocal", "vox", "voice", "voces", "choir", "chant", "sing", "adlib", "ahh", "ooh"}},
        {kCategoryBass, {"reese", "sub", "808", "bass"}},
        {kCategoryChord, {"stabs", "stab", "chords", "chord"}},
        {kCategoryArp, {"seq", "sequence", "arpeggio", "arp"}},
        {kCategoryPluck, {"pluck", "plucks", "pizz", "pizzicato", "kalimba", "koto", "harp", "zither", "dulcimer",
                          "mbira"}},
        {kCategoryBell, {"bell", "bells", "chime", "glock", "glockenspiel", "celesta", "musicbox", "mallet",
                         "marimba", "vibraphone", "vibes", "xylo", "xylophone", "tine"}},
        {kCategoryKeys, {"key", "keys", "keyz", "keyboard", "piano", "rhodes", "ep", "epiano", "wurli", "wurlitzer",
                         "organ", "clav", "clavinet", "harpsichord"}},
        {kCategoryPad, {"pad", "pads", "atmos", "atmosphere", "ambient", "ambience", "drone", "texture", "swell",
                        "evolving", "space"}},
        {kCategoryBrass, {"brass", "horn", "horns", "trumpet", "sax", "saxophone", "trombone", "tuba", "brassy"}},
        {kCategoryStrings, {"string", "strings", "violin", "cello", "viola", "orchestra", "orch", "orchestral",
                            "ensemble"}},
        {kCategoryGuitar, {"guitar", "gtr", "nylon", "strum", "acoustic", "banjo", "sitar", "ukulele", "uke"}},
        {kCategoryLead, {"lead", "leads", "solo", "whistle", "flute", "ocarina", "recorder"}},
        {kCategoryFx, {"fx", "sfx", "riser", "impact", "sweep", "noise", "laser", "zap", "downlifter", "uplifter",
                       "transition", "whoosh", "foley", "alarm", "siren", "glitch"}},
        {kCategorySynth, {"synth", "synths", "saw", "square", "fm", "analog", "analogue", "poly", "juno", "moog",
                          "moogy", "prophet", "ob", "oberheim", "jupiter", "dx7", "reso", "instr", "tone", "tonal"}},
    };
    return table;
}

} // namespace tessaline
