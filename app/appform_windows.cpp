/*
 * Language and About handlers with empty bodies: calling them changes nothing.
 */
#include "app/appform.h"

void TAppForm::Language1Click() {}

void TAppForm::About1Click() {}
