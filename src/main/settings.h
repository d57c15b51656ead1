// Start-up settings: the command line, the data directory, config.json and
// the device the program runs on.
#pragma once
