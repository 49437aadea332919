// The program's configuration and its UI library, brought up as the program
// runs them. The program's start-up and every test that builds the
// program's windows go through these same functions, so a test sees the
// assembly a user gets.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>

// Fills AppConfig for a UI language id (resource, language and font paths,
// the update address, the page switches) and selects the language's font
// tables.
void ConfigureApplication(int32_t languageId);

// On the UI thread, before any window: registers the control classes with
// the layout builder, opens the skin archive from the THEME resource of
// |skinModule| (without one the skin is read from files below
// AppConfig.resourceFolder), starts the UI framework (render factory, DPI,
// global.xml, the language file, GDI+, common controls) and registers the
// embedded font.
void StartUserInterface(HMODULE skinModule);

// Undoes StartUserInterface after the last window: memory fonts, the skin
// archive, then the UI framework.
void StopUserInterface();

// Opens the skin archive from the THEME resource of |module| as
// g_resourceZip (closing an earlier one); false, with g_resourceZip null,
// when the resource is missing or not an archive.
bool OpenSkinArchive(HMODULE module);
// Closes g_resourceZip when open.
void CloseSkinArchive();
