/*
 * Supplies the program's entry point, which has wxWidgets create and run the application object.
 */
#include "gui/TarvelinWinApp.h"

wxIMPLEMENT_APP(Tarvelin::CTarvelinWinApp);
