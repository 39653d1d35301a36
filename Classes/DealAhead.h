#pragma once
// Looking ahead at the next deal of the stored deck, so that its pictures are decoded on a
// worker while the current one is traced and the arrow only hands them over. Static functions;
// main thread only.
#include <string>

class DealAhead {
 public:
  DealAhead() = delete;

  // The value the next deal will take, without dealing it; -1 when the stored deck is used up
  // or damaged (that deal shuffles a new one).
  static int peekNextPictureNumber();
  // The same, where a deck used up or damaged is replaced by a fresh shuffle now (and stored),
  // so that the next deal is known ahead; the deal then takes that very deck.
  static int prepareNextPictureNumber();
  // Starts decoding the background and the finished picture of the next deal when pictures are
  // decoded ahead; a deck used up (or never dealt, on a first start) is shuffled now for it.
  // Asking again for a picture under way or decoded changes nothing.
  static void prefetchNextPicture();
  // The background asset of the next deal; empty when the deck does not say.
  static std::string nextBackgroundPath();
  // True while a worker is still decoding a picture of the next deal: dealing now would wait
  // for it inside one frame. Asks for the decode first if nobody has. False when pictures are
  // not decoded ahead.
  static bool nextPictureDecoding();
};
