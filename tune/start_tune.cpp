#include "tune/start_tune.h"

#include <array>
#include <cmath>
#include <span>

namespace szamolas {

namespace {

// The five pitches, each about 15 cents sharp of its note; played as the
// nearest whole hertz.
constexpr float kC = 263.8f;
constexpr float kE = 332.9f;
constexpr float kF = 352.8f;
constexpr float kG = 395.2f;
constexpr float kA = 443.8f;
constexpr float kRest = 0;

struct Note {
    float hz;
    double ticks;
};

using Phrase = std::span<const Note>;

constexpr Note kRiseToA[] = {{kC, 2.6},      {kRest, 0.125}, {kC, 2.6}, {kRest, 0.125}, {kC, 2.6},
                             {kRest, 0.125}, {kF, 6},        {kG, 6},   {kA, 5}};
constexpr Note kRiseToG[] = {{kC, 2.6},      {kRest, 0.125}, {kC, 2.6}, {kRest, 0.125}, {kC, 2.6},
                             {kRest, 0.125}, {kE, 6},        {kF, 6},   {kG, 5}};
constexpr Note kFalling[] = {{kA, 3}, {kG, 3}, {kF, 3}, {kRest, 0.1},
                             {kG, 3}, {kF, 3}, {kE, 3}, {kRest, 0.1}};
constexpr Note kSectionRest[] = {{kRest, 0.2}};
constexpr Note kFallingEnd[] = {{kE, 4}, {kRest, 0.2}};
constexpr Note kClosingFs[] = {{kF, 3.6}, {kF, 3.6}, {kF, 3.6}, {kF, 3.6}, {kF, 3.6}, {kF, 3.6}};

void play(Console& console, Phrase phrase) {
    for (const Note& note : phrase) {
        console.playTone(static_cast<int>(std::lround(note.hz)), Ticks{note.ticks});
    }
}

struct Section {
    bool redOnWhite;
    std::array<Phrase, 2> sounds;
};

const std::array<Section, 7> kSections = {{
    {true, {kRiseToA, kSectionRest}},
    {false, {kRiseToA, kSectionRest}},
    {true, {kRiseToA, kSectionRest}},
    {false, {kFalling, kFallingEnd}},
    {true, {kRiseToG, kSectionRest}},
    {false, {kRiseToG, kSectionRest}},
    {true, {kFalling, kClosingFs}},
}};

// The title on row 12 in the given colours.
void showTitle(Console& console, Color fg, Color bg) {
    console.setColor(fg, bg);
    console.locate(12, 9);
    console.printLine(" Számolási készségmérés ");
}

}  // namespace

void playStartTune(Console& console) {
    console.clearScreen();
    // The title changes colour between tones, so each section's colours appear
    // as the sound before it ends.
    for (const Section& section : kSections) {
        if (section.redOnWhite) {
            showTitle(console, Color::Red, Color::White);
        } else {
            showTitle(console, Color::White, Color::Red);
        }
        for (Phrase phrase : section.sounds) play(console, phrase);
    }
}

}  // namespace szamolas
