import QtMultimedia
import "objectnames.js" as Names

// The alert's sound, in a file of its own so that the multimedia module and the sound server are reached
// only when the first alert comes, not while the window comes up.
SoundEffect {
    objectName: Names.names.alertSound
    source: "../sounds/alert.wav"
}
