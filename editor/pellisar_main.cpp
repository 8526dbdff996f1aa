// The application's entry point: no options of its own, the command line goes to Qt. The
// shell starts up and hosts the editor built here.

#include "app/run_application.h"
#include "main/pellisar_tool.h"

int main(int argc, char** argv) { return pellisar::run_application(argc, argv, pellisar::make_pellisar_tool); }
