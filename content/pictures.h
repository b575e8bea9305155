// The program's own pictures: the tool bar buttons, the program icon and the
// document icon of its world files.
#pragma once

#include <QImage>

#include <string>
#include <vector>

struct T_PICTUREFILE {
    std::string name;  // file name without ".png"
    QImage image;
};

// Every tool-bar picture, 16 x 16 pixels.
std::vector<T_PICTUREFILE> BarPictures();
// The icons at `size` x `size` pixels.
QImage ProgramIcon(int size);
QImage DocumentIcon(int size);
// The start-up picture the splash window shows (pictures/splash.png).
constexpr int kSplashWidth = 480;
constexpr int kSplashHeight = 472;
QImage SplashPicture();
