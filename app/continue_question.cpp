#include "app/screens.h"

namespace szamolas {

bool askContinue(Console& console) {
    // Written at the cursor that the evaluation left on row 21, without clearing.
    console.setColor(Color::DarkGrey, Color::White);
    console.printLine("        Akarod folytatni ? (");
    writeYesNoChoice(console, 21, 29);
    return waitYesNo(console);
}

}  // namespace szamolas
