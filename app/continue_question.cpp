#include "app/screens.h"

namespace szamolas {

bool askContinue(Console& console) {
    // Written at the cursor that the evaluation left on row 21, without clearing.
    console.setColor(8, 7);
    console.printLine("        Akarod folytatni ? (");
    console.setColor(24, 7);
    console.locate(21, 29);
    console.printLine("I/N");
    console.setColor(8, 7);
    console.locate(21, 32);
    console.printLine(")");
    return waitYesNo(console);
}

}  // namespace szamolas
